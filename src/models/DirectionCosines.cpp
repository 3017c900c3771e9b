#include "models/DirectionCosines.h"

// The two published models differ only in whether they update the caller's old direction in
// place; the tracking loop hands them a copy, so both reduce to the same rotation.
void SoumDirection(double out[3], double cx, double cy, double cz, double theta, double phi) {
  RotateDirection(out, cx, cy, cz, theta, phi);
}

void VarnetDirection(double out[3], double cx, double cy, double cz, double theta, double phi) {
  RotateDirection(out, cx, cy, cz, theta, phi);
}
