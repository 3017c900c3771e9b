#pragma once

class Simulation;

/// Turns the unit direction (cx, cy, cz) by the polar angle theta about the azimuth phi (both
/// radians) and returns the new unit direction in out. A vertical direction (cx = cy = 0) gives
/// (sin θ cos φ, sin θ sin φ, cos θ) whatever the sign of cz.
void RotateDirection(double out[3], double cx, double cy, double cz, double theta, double phi);

/// Direction-cosine model 0 (Soum et al. [1979]).
void SoumDirection(const Simulation& simulation, double out[3], double cx, double cy, double cz,
                   double theta, double phi);
/// Direction-cosine model 1 (Varnet [1996]).
void VarnetDirection(const Simulation& simulation, double out[3], double cx, double cy, double cz,
                     double theta, double phi);
