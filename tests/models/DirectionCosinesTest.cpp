/*
 * Tests the rotation of a unit direction by a polar angle theta and an azimuth phi. It checks,
 * over random inputs, that the result stays a unit vector at angle theta from the input. It also
 * covers the vertical special case and checks that the Soum and Varnet variants agree exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "models/DirectionCosines.h"
#include "simulation/record/simul.h"

namespace {

TEST(RotateDirection, KeepsUnitLengthAndTurnsByTheta) {
  std::mt19937_64 generator(3);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int i = 0; i < 500; ++i) {
    // A uniform cosine in [-1, 1] with a uniform azimuth spreads the start directions evenly over
    // the sphere.
    const double cosPolar = 2 * uniform(generator) - 1;
    const double azimuth = 6.283185308 * uniform(generator);
    const double sinPolar = std::sqrt(1 - cosPolar * cosPolar);
    const double cx = sinPolar * std::cos(azimuth), cy = sinPolar * std::sin(azimuth),
                 cz = cosPolar;
    const double theta = 3.141592654 * uniform(generator);
    const double phi = 6.283185308 * uniform(generator);
    double out[3];
    RotateDirection(out, cx, cy, cz, theta, phi);
    SCOPED_TRACE(::testing::Message() << "direction (" << cx << ", " << cy << ", " << cz
                                      << ") theta " << theta << " phi " << phi);
    EXPECT_NEAR(out[0] * out[0] + out[1] * out[1] + out[2] * out[2], 1.0, 1e-12);
    // The dot product of the old and new unit directions must equal cos theta.
    EXPECT_NEAR(out[0] * cx + out[1] * cy + out[2] * cz, std::cos(theta), 1e-12);
  }
}

TEST(RotateDirection, VerticalDirectionsIgnoreTheSignOfCz) {
  const double halfPi = 3.141592654 / 2;
  double out[3];
  RotateDirection(out, 0, 0, 1, halfPi, 0);
  EXPECT_NEAR(out[0], 1.0, 1e-12);
  EXPECT_NEAR(out[1], 0.0, 1e-12);
  // The looser 1e-9 bound follows from the rounded pi: halfPi differs from π/2 by about 2e-10, so
  // cos(halfPi) is not zero to 1e-12.
  EXPECT_NEAR(out[2], 0.0, 1e-9);
  // A direction along −z turned by zero comes out as exactly +z, so the vertical case ignores the
  // sign of cz.
  RotateDirection(out, 0, 0, -1, 0, 0);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 1.0);
}

TEST(RotateDirection, BothModelsGiveTheSameDirection) {
  double soum[3], varnet[3];
  SoumDirection(soum, 0.6, 0.0, 0.8, 0.7, 1.1);
  VarnetDirection(varnet, 0.6, 0.0, 0.8, 0.7, 1.1);
  // The equality is exact, not within a tolerance.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(soum[i], varnet[i]);
}

}  // namespace
