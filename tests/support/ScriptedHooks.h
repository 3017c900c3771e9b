#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"

// Deterministic physics for tests, so that tracked points can be computed by hand:
// - total cross section: the element's totalCrossSectionTable[0], read as nm²;
// - scattering angle: a fixed angle, drawing no random number, recording the element chosen;
// - energy loss: a fixed dE/dS;
// - direction cosines: the exact rotation of a unit vector, recording (θ, φ);
// - random numbers: a scripted queue, then a fallback value.
namespace scripted {

struct Script {
  std::deque<double> randoms;
  double fallbackRandom = 0.5;
  int randomCalls = 0;
  double angle = 0.3;                                ///< radians
  double energyLoss = -0.01;                         ///< keV/nm
  std::vector<int> angleElements;                    ///< z of each element given to the angle hook
  std::vector<double> angleEnergies;                 ///< energy of each angle call
  std::vector<std::pair<double, double>> rotations;  ///< (θ, φ) of each direction update
};

/// The script the hooks read; ResetScript() restores the defaults above.
Script& CurrentScript();
void ResetScript();

/// Installs the scripted hooks in a Simulation.
void InstallScriptedHooks(Simulation& simulation);

/// Cross section (nm²) giving a mean free path of `lambdaNm` in a pure region with A = 1,
/// c = 1 and ρ = 1 g/cm³.
double SigmaForFreePath(double lambdaNm);
/// The uniform number that draws a free path `stepNm` when the mean free path is `lambdaNm`.
double RandomForStep(double stepNm, double lambdaNm);

/// An element with atomic number z, atomic weight A, weight fraction c and cross section σ.
std::unique_ptr<Element_Info> MakeElement(int z, double atomicWeight, double weightFraction,
                                          double sigmaNm2);
/// A ready region of one element (A = 1, c = 1, ρ = 1) whose mean free path is `lambdaNm`.
std::unique_ptr<Region> MakeRegion(const std::string& name, double lambdaNm);

/// Adds one region per thickness (mean free path `lambdaNm`) and lays them out.
void BuildSample(Simulation& simulation, const std::vector<double>& thicknesses, int kind,
                 bool useSubstrate, double grainThickness, double lambdaNm = 10.0);

}  // namespace scripted
