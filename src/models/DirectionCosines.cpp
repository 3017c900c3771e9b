#include "models/DirectionCosines.h"

#include <cmath>

#include "models/FastMath.h"

void RotateDirection(double out[3], double cx, double cy, double cz, double theta, double phi) {
  double sinTheta, cosTheta, sinPhi, cosPhi;
  FastSinCos(theta, sinTheta, cosTheta);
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

// The two published models differ only in whether they update the caller's old direction in
// place; the tracking loop hands them a copy, so both reduce to the same rotation.
void SoumDirection(const Simulation&, double out[3], double cx, double cy, double cz, double theta,
                   double phi) {
  RotateDirection(out, cx, cy, cz, theta, phi);
}

void VarnetDirection(const Simulation&, double out[3], double cx, double cy, double cz,
                     double theta, double phi) {
  RotateDirection(out, cx, cy, cz, theta, phi);
}
