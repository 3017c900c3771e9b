#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "BackscatterLoop.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"

// The plain transport loop of tools/backscatter is the yardstick the engine's tracking loop is
// held against: on the same tables and stopping power the two must give the same backscattering
// coefficient within the statistics (the engine here with the Mersenne Twister, whose draws carry
// no correlations between a collision's numbers).
namespace {

using backscatter::LoopOptions;
using backscatter::RunLoop;

TEST(BackscatterLoop, AgreesWithTheEngineOnTheSameTables) {
  const long electrons = 12000;
  for (const auto& [symbol, energy] : {std::pair{"Cu", 20.0}, std::pair{"Au", 10.0}}) {
    SCOPED_TRACE(symbol);
    QuickRunSettings settings;
    settings.randomGenerator = 1;
    settings.seed = 5;
    auto simulation = BuildLayeredSimulation({{"", symbol, 0.0, 0.0}}, settings);
    const double engine = SimulateElectrons(*simulation, energy, electrons).BackscatterFraction();

    LoopOptions options;
    options.beamEnergy = energy;
    options.electrons = electrons;
    const Region& region = *simulation->regions.begin();
    const auto loop = RunLoop(*region.elements.begin(), region.density, options);
    const double error = std::sqrt(2.0) * loop.StandardError();
    EXPECT_NEAR(loop.Eta(), engine, 4 * error);
    EXPECT_EQ(loop.knockOnsOut, 0);
  }
}

// Hard collisions slow the electron down in steps instead of continuously: the mean loss per
// length stays Joy and Luo's, so the coefficient moves by little, while knock-on electrons add
// some that leave above 50 eV; a cut above half the beam energy leaves the continuous loop.
TEST(BackscatterLoop, HardCollisionsAndKnockOns) {
  QuickRunSettings settings;
  auto simulation = BuildLayeredSimulation({{"", "Cu", 0.0, 0.0}}, settings);
  const Region& region = *simulation->regions.begin();
  const Element_Info& copper = *region.elements.begin();
  LoopOptions plain;
  plain.beamEnergy = 15.0;
  plain.electrons = 4000;
  const auto continuous = RunLoop(copper, region.density, plain);

  LoopOptions highCut = plain;
  highCut.hardCollisions = true;
  highCut.hardCut = 8.0;
  EXPECT_EQ(RunLoop(copper, region.density, highCut).primariesOut, continuous.primariesOut);

  LoopOptions knockOns = plain;
  knockOns.hardCollisions = knockOns.knockOns = true;
  const auto withKnockOns = RunLoop(copper, region.density, knockOns);
  EXPECT_NEAR(withKnockOns.Eta(), continuous.Eta(), 0.03);
  EXPECT_GT(withKnockOns.knockOnsOut, 0);
  EXPECT_LT(withKnockOns.knockOnsOut, withKnockOns.primariesOut / 5);
}

TEST(BackscatterLoop, RefusesWhatItCannotRun) {
  QuickRunSettings settings;
  auto simulation = BuildLayeredSimulation({{"", "Fe", 0.0, 0.0}}, settings);
  const Region& region = *simulation->regions.begin();
  const Element_Info& iron = *region.elements.begin();
  LoopOptions hard;
  hard.hardCollisions = true;
  LoopOptions knockOnsAlone;
  knockOnsAlone.knockOns = true;
  LoopOptions tooFast;
  tooFast.beamEnergy = 40.0;
  LoopOptions none;
  none.electrons = 0;
  LoopOptions noCut;
  noCut.hardCut = 0.0;
  for (const LoopOptions& options : {hard, knockOnsAlone, tooFast, none, noCut}) {
    EXPECT_THROW(RunLoop(iron, region.density, options), std::invalid_argument);
  }
}

}  // namespace
