#pragma once
// The ring cut eight segments at a time (AVX2); its twin is CutIntoRings, one segment at a time,
// and a test holds the two to the same pieces, bit for bit.
#include "models/xray/Rings.h"

#if defined(__AVX2__)
/// CutAllIntoRings on eight lanes: the segments that have at most one circle to try cut eight
/// at once, the others by CutPrepared; returns how many were cut on the lanes.
int CutAllIntoRings8(const RingSegments& segments, float step, int n, RingPieces& pieces);
#endif
