#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

// A bulk target of one element with the default models, and the loop run on it.
struct Bulk {
  explicit Bulk(const char* symbol, QuickRunSettings settings = {})
      : simulation(BuildLayeredSimulation({{"", symbol, 0.0, 0.0}}, settings)) {}
  backscatter::LoopResult Loop(const LoopOptions& options) const {
    const Region& region = *simulation->regions.begin();
    return RunLoop(*region.elements.begin(), region.density, options);
  }
  std::unique_ptr<Simulation> simulation;
};

TEST(BackscatterLoop, AgreesWithTheEngineOnTheSameTables) {
  const long electrons = 12000;
  for (const auto& [symbol, energy] : {std::pair{"Cu", 20.0}, std::pair{"Au", 10.0}}) {
    SCOPED_TRACE(symbol);
    QuickRunSettings settings;
    settings.randomGenerator = 1;
    settings.seed = 5;
    const Bulk bulk(symbol, settings);
    const double engine =
        SimulateElectrons(*bulk.simulation, energy, electrons).BackscatterFraction();

    LoopOptions options;
    options.beamEnergy = energy;
    options.electrons = electrons;
    const auto loop = bulk.Loop(options);
    const double error = std::sqrt(2.0) * loop.StandardError();
    EXPECT_NEAR(loop.Eta(), engine, 4 * error);
    EXPECT_EQ(loop.knockOnsOut, 0);
  }
}

// Hard collisions slow the electron down in steps instead of continuously: the mean loss per
// length stays Joy and Luo's, so the coefficient moves by little, while knock-on electrons add
// some that leave above 50 eV; a cut above half the beam energy leaves the continuous loop.
TEST(BackscatterLoop, HardCollisionsAndKnockOns) {
  const Bulk copper("Cu");
  LoopOptions plain;
  plain.beamEnergy = 15.0;
  plain.electrons = 4000;
  const auto continuous = copper.Loop(plain);

  LoopOptions highCut = plain;
  highCut.hardCollisions = true;
  highCut.hardCut = 8.0;
  EXPECT_EQ(copper.Loop(highCut).primariesOut, continuous.primariesOut);

  LoopOptions knockOns = plain;
  knockOns.hardCollisions = knockOns.knockOns = true;
  const auto withKnockOns = copper.Loop(knockOns);
  EXPECT_NEAR(withKnockOns.Eta(), continuous.Eta(), 0.03);
  EXPECT_GT(withKnockOns.knockOnsOut, 0);
  EXPECT_LT(withKnockOns.knockOnsOut, withKnockOns.primariesOut / 5);
}

TEST(BackscatterLoop, RefusesWhatItCannotRun) {
  const Bulk iron("Fe");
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
    EXPECT_THROW(iron.Loop(options), std::invalid_argument);
  }
}

}  // namespace
