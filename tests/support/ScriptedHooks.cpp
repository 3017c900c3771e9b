#include "support/ScriptedHooks.h"

#include <cmath>

namespace scripted {
namespace {

Script gScript;

double TotalCrossSection(const Region&, const Element_Info& element, double) {
  // Only the first table entry is read, so the cross section is the same at every energy.
  return element.totalCrossSectionTable[0];
}

double ScatteringAngle(const RandomDraw&, const Region&, const Element_Info& element,
                       double energy) {
  gScript.angleElements.push_back(element.z);
  gScript.angleEnergies.push_back(energy);
  return gScript.angle;
}

double EnergyLoss(const Region&, double) {
  return gScript.energyLoss;
}

void Rotate(double out[3], double cx, double cy, double cz, double theta, double phi) {
  gScript.rotations.emplace_back(theta, phi);
  // Any unit vector perpendicular to the old direction serves as the azimuth origin.
  double ux = -cy, uy = cx, uz = 0.0;
  double norm = std::sqrt(ux * ux + uy * uy);
  // When the old direction lies along z, (-cy, cx) vanishes, so the x axis becomes the azimuth
  // origin instead.
  if (norm < 1e-12) {
    ux = 1.0;
    uy = 0.0;
    norm = 1.0;
  }
  ux /= norm;
  uy /= norm;
  // v = c × u completes an orthonormal frame with u and the old direction.
  const double vx = cy * uz - cz * uy, vy = cz * ux - cx * uz, vz = cx * uy - cy * ux;
  const double s = std::sin(theta), c = std::cos(theta);
  // New direction = cosθ·old + sinθ·(cosφ·u + sinφ·v); θ = 0 returns the old direction unchanged.
  out[0] = c * cx + s * (std::cos(phi) * ux + std::sin(phi) * vx);
  out[1] = c * cy + s * (std::cos(phi) * uy + std::sin(phi) * vy);
  out[2] = c * cz + s * (std::cos(phi) * uz + std::sin(phi) * vz);
}

double Random(RandomStream&) {
  ++gScript.randomCalls;
  // Once the queue is empty, every draw returns fallbackRandom; randomCalls counts both kinds.
  if (gScript.randoms.empty()) return gScript.fallbackRandom;
  const double value = gScript.randoms.front();
  gScript.randoms.pop_front();
  return value;
}

}  // namespace

Script& CurrentScript() {
  return gScript;
}

void ResetScript() {
  gScript = Script();
}

void InstallScriptedHooks(Simulation& simulation) {
  simulation.totalCrossSectionFn = &TotalCrossSection;
  simulation.scatteringAngleFn = &ScatteringAngle;
  simulation.energyLossFn = &EnergyLoss;
  simulation.directionCosineFn = &Rotate;
  simulation.randomFn = &Random;
  simulation.defaultPhysics = false;  // the loop must call these hooks, whatever the codes say
}

double SigmaForFreePath(double lambdaNm) {
  // For example, λ = 10 nm gives σ = 1/6023 ≈ 1.66e-4 nm².
  return 1.0 / (602.3 * lambdaNm);
}

double RandomForStep(double stepNm, double lambdaNm) {
  // For example, a 10 nm step with λ = 10 nm needs r = e⁻¹ ≈ 0.368.
  return std::exp(-stepNm / lambdaNm);
}

std::unique_ptr<Element_Info> MakeElement(int z, double atomicWeight, double weightFraction,
                                          double sigmaNm2) {
  auto element = std::make_unique<Element_Info>();
  element->z = z;
  element->atomicWeight = atomicWeight;
  element->weightFraction = weightFraction;
  element->totalCrossSectionTable[0] = sigmaNm2;
  return element;
}

std::unique_ptr<Region> MakeRegion(const std::string& name, double lambdaNm) {
  auto region = std::make_unique<Region>();
  region->name = name;
  region->density = 1.0;
  region->status = 1;
  region->elements.push_back(MakeElement(6, 1.0, 1.0, SigmaForFreePath(lambdaNm)));
  region->elementCount = 1;
  return region;
}

void BuildSample(Simulation& simulation, const std::vector<double>& thicknesses, int kind,
                 bool useSubstrate, double grainThickness, double lambdaNm) {
  for (std::size_t i = 0; i < thicknesses.size(); ++i) {
    simulation.regions.push_back(MakeRegion("Region " + std::to_string(i + 1), lambdaNm));
  }
  LayOut(simulation, thicknesses, kind, useSubstrate, grainThickness);
}

}  // namespace scripted
