/*
 * Cuts segments into rings one at a time. PrepareRings derives the quadratic, the end and nearest
 * radii and the circles to try. CutPrepared walks them through the shared CutWith with
 * Radius-based rings. CutIntoRings turns away points and non-positive steps before both, and
 * CutAllIntoRings hands over to the eight-lane cut when AVX2 is compiled in.
 */
#include "models/xray/Rings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "models/xray/RingCut.h"
#include "models/xray/Rings8.h"

using namespace ring_cut;

RingStart PrepareRings(float x0, float y0, float x1, float y1, float step, int n) {
  RingStart s;
  s.x0 = x0;
  s.y0 = y0;
  s.dx = x1 - x0;
  s.dy = y1 - y0;
  s.a = s.dx * s.dx + s.dy * s.dy;
  s.b = 2.0f * (x0 * s.dx + y0 * s.dy);
  s.c = x0 * x0 + y0 * y0;
  // For (−1, 1) → (1, 1), b = −4 and a = 4, so the nearest point is at t = 0.5.
  const float nearest = std::clamp(-s.b / (2.0f * s.a), 0.0f, 1.0f);
  s.r0 = Radius(s, 0.0f);
  s.r1 = Radius(s, 1.0f);
  // The nearest point is most often an end (the same radius, not taken again).
  s.rMin = nearest == 0.0f ? s.r0 : nearest == 1.0f ? s.r1 : Radius(s, nearest);
  s.outerIn = std::min(n - 1, RingOf(s.r0, step, n));
  // Circle 0 has radius zero, so outward circles start at 1.
  s.firstOut = std::max(1, RingOf(s.rMin, step, n) + 1);
  s.outerOut = std::min(n - 1, RingOf(s.r1, step, n));
  s.midRing = RingOf(Radius(s, 0.5f), step, n);
  return s;
}

void CutPrepared(const RingStart& s, float step, int n, RingPieces& pieces, std::uint32_t flight) {
  CutWith(s, step, pieces, flight, [&](float t) { return RingOf(Radius(s, t), step, n); });
}

void CutIntoRings(float x0, float y0, float x1, float y1, float step, int n, RingPieces& pieces,
                  std::uint32_t flight) {
  const float dx = x1 - x0, dy = y1 - y0;
  // Written as negated comparisons so that NaN lengths or steps also append nothing.
  if (!(dx * dx + dy * dy > 0.0f) || !(step > 0.0f)) return;
  CutPrepared(PrepareRings(x0, y0, x1, y1, step, n), step, n, pieces, flight);
}

int CutAllIntoRings(const RingSegments& segments, float step, int n, RingPieces& pieces) {
#if defined(__AVX2__)
  return CutAllIntoRings8(segments, step, n, pieces);
#else
  const std::size_t count = segments.count;
  for (std::size_t i = 0; i < count; ++i) {
    CutIntoRings(segments.x0[i], segments.y0[i], segments.x1[i], segments.y1[i], step, n, pieces,
                 segments.flights[i]);
  }
  // Without AVX2 no segment is cut eight at once.
  return 0;
#endif
}
