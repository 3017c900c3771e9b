#pragma once

#include <cmath>

#include "models/FastMath.h"

/// Turns the unit direction (cx, cy, cz) by the polar angle theta about the azimuth phi (both
/// radians) and returns the new unit direction in out. A vertical direction (cx = cy = 0) gives
/// (sin θ cos φ, sin θ sin φ, cos θ) whatever the sign of cz. `thetaPath` is a hint for θ's sine.
QUOREL_ALWAYS_INLINE void RotateDirection(
    double out[3], double cx, double cy, double cz, double theta, double phi,
    fastmath::SinePath thetaPath = fastmath::SinePath::Unknown) {
  double sinTheta, cosTheta, sinPhi, cosPhi;
  FastSinCos(theta, sinTheta, cosTheta, thetaPath);
  FastSinCos(phi, sinPhi, cosPhi);
  const double s = std::sqrt(cx * cx + cy * cy);
  if (s == 0.0) {
    out[0] = sinTheta * cosPhi;
    out[1] = sinTheta * sinPhi;
    out[2] = cosTheta;
    return;
  }
  out[0] = cx * cosTheta + sinTheta * (cy * sinPhi - cx * cz * cosPhi) / s;
  out[1] = cy * cosTheta - sinTheta * (cy * cz * cosPhi + cx * sinPhi) / s;
  out[2] = cz * cosTheta + s * sinTheta * cosPhi;
}

/// Direction-cosine model 0 (Soum et al. [1979]).
void SoumDirection(double out[3], double cx, double cy, double cz, double theta, double phi);
/// Direction-cosine model 1 (Varnet [1996]).
void VarnetDirection(double out[3], double cx, double cy, double cz, double theta, double phi);
