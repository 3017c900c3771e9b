#pragma once

class Simulation;

// A point's X-ray results once its electrons are tracked: normalised at the end of the point,
// and the emitted part recomputed when the detector moves. The collection itself is the
// XRayCollector's, the line data XRayLines', the absorption on the way out EmissionPath's.
// Shell index 0 K, 1 LIII, 2 MV.

/// At the end of a point: φ(ρz) relative to a free-standing film one slice thick, rings per unit
/// area and electron, totals per electron and steradian with fluorescence yield and detector
/// efficiency. Nothing happens before the first electron.
void NormaliseXRays(Simulation& simulation);

/// After a change of the detector angles (and a rebuilt absorption table): the emitted depth
/// distributions again from the generated ones (each slice emitting from its middle depth), each
/// shell's emitted total as its generated total times the generation-weighted escaping fraction,
/// and each line as its share of its shell.
void RecomputeEmission(Simulation& simulation);
