/*
 * Supplies textbook electron physics as free functions and plugs them into a Simulation's hooks.
 * InstallDemoPhysics seeds one process-wide 64-bit Mersenne Twister and sets the five hooks
 * together. RutherfordAngle relies on that, because it draws its random number through
 * simulation.randomFn. Energies are in keV and lengths in nm.
 */
#include "runner/DemoPhysics.h"

#include <cmath>
#include <random>

#include "simulation/simul.h"

namespace demo {
namespace {

constexpr double kPi = 3.141592654;

// This is a function-local static, so every simulation using these hooks shares one stream, and
// only InstallDemoPhysics reseeds it.
std::mt19937_64& Generator() {
  static std::mt19937_64 generator;
  return generator;
}

double Uniform(Simulation&) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // Exact zeros are redrawn, so the value lies in (0, 1).
  double value = 0.0;
  while (value == 0.0) value = uniform(Generator());
  return value;
}

// Screening parameter α = 3.4e-3 · Z^0.67 / E (E in keV).
double Screening(int z, double energyKeV) {
  // For gold, Z = 79, at 20 keV: 79^0.67 ≈ 18.7, so α ≈ 3.4e-3 · 18.7 / 20 ≈ 3.2e-3.
  return 3.4e-3 * std::pow(z, 0.67) / energyKeV;
}

// Relativistically corrected screened Rutherford total cross section (nm²).
double ScreenedRutherford(const Simulation&, const Region&, const Element_Info& element,
                          double energyKeV) {
  const double z = element.z;
  const double alpha = Screening(element.z, energyKeV);
  const double relativistic = (energyKeV + 511.0) / (energyKeV + 1024.0);
  const double sigmaCm2 = 5.21e-21 * z * z / (energyKeV * energyKeV) * 4.0 * kPi /
                          (alpha * (1.0 + alpha)) * relativistic * relativistic;
  // One cm² is 1e14 nm².
  return sigmaCm2 * 1e14;
}

// Polar angle from the screened Rutherford law: cos θ = 1 − 2αR / (1 + α − R).
double RutherfordAngle(Simulation& simulation, const Region&, const Element_Info& element,
                       double energyKeV) {
  const double alpha = Screening(element.z, energyKeV);
  const double r = simulation.randomFn(simulation);
  // R = 1 gives cos θ = 1 − 2α/α = −1, a full backscatter, while R near 0 barely deflects.
  const double cosine = 1.0 - 2.0 * alpha * r / (1.0 + alpha - r);
  // Clamping keeps rounding just outside [−1, 1] from making acos return NaN.
  return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
}

// Joy and Luo's stopping power for a compound (keV/nm, negative).
double JoyLuo(const Simulation&, const Region& region, double energyKeV) {
  double sum = 0.0;
  for (const Element_Info& element : region.elements) {
    const double z = element.z;
    // j comes out in keV because the eV value is multiplied by 1e-3.
    const double j = (9.76 * z + 58.5 * std::pow(z, -0.19)) * 1e-3;
    const double k = 0.734 * std::pow(z, 0.037);
    sum += element.weightFraction * z / element.atomicWeight *
           std::log(1.166 * (energyKeV + k * j) / j);
  }
  // With density in g/cm³ the constant yields keV/cm, and the factor 1e-7 turns that into keV/nm.
  return -7.85e4 * region.density / energyKeV * sum * 1e-7;
}

// Rotates a unit direction by the polar angle theta about an azimuth phi.
void Rotate(const Simulation&, double out[3], double cx, double cy, double cz, double theta,
            double phi) {
  const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
  const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  // Near ±z, sqrt(1 − cz²) approaches zero, so the new direction is built about the z axis
  // instead, keeping the sign of cz.
  if (std::fabs(cz) > 0.99999) {
    const double sign = cz > 0 ? 1.0 : -1.0;
    out[0] = sinTheta * cosPhi;
    out[1] = sinTheta * sinPhi;
    out[2] = sign * cosTheta;
    return;
  }
  const double norm = std::sqrt(1.0 - cz * cz);
  out[0] = cx * cosTheta + sinTheta * (cx * cz * cosPhi - cy * sinPhi) / norm;
  out[1] = cy * cosTheta + sinTheta * (cy * cz * cosPhi + cx * sinPhi) / norm;
  out[2] = cz * cosTheta - norm * sinTheta * cosPhi;
}

}  // namespace

void InstallDemoPhysics(Simulation& simulation, std::uint64_t seed) {
  Generator().seed(seed);
  simulation.totalCrossSectionFn = &ScreenedRutherford;
  simulation.scatteringAngleFn = &RutherfordAngle;
  simulation.energyLossFn = &JoyLuo;
  simulation.directionCosineFn = &Rotate;
  simulation.randomFn = &Uniform;
}

}  // namespace demo
