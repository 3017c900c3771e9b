/*
 * Checks that a new Simulation starts with default model hooks, and that SelectModels turns each
 * numeric model code in the record into a function pointer. The second test calls SelectModels
 * twice on one record. Codes with no model must then leave the hook from the first call in place
 * rather than clearing it.
 */
#include <gtest/gtest.h>

#include "models/DirectionCosines.h"
#include "models/EnergyLoss.h"
#include "models/Random.h"
#include "models/SelectModels.h"
#include "models/elastic/ElasticModels.h"
#include "models/xray/IonisationCrossSections.h"
#include "simulation/record/simul.h"

namespace {

TEST(SelectModels, ANewSimulationHasTheDefaultModels) {
  // No SelectModels call here, so the constructor alone must set every hook.
  const Simulation s;
  EXPECT_EQ(s.totalCrossSectionFn, &MottInterpolationTotal);
  EXPECT_EQ(s.scatteringAngleFn, &MottInterpolationAngle);
  EXPECT_EQ(s.ionisationPotentialFn, &JoyLuoIonisationPotential);
  EXPECT_EQ(s.randomFn, &PressRandom);
  EXPECT_EQ(s.directionCosineFn, &VarnetDirection);
  EXPECT_EQ(s.energyLossFn, &JoyLuoStoppingPower);
  EXPECT_EQ(s.ionisationCrossSectionFn, &Casnati);
}

TEST(SelectModels, BindsEveryCodeAndKeepsHooksForCodesWithoutAModel) {
  Simulation s;
  s.totalCrossSectionModel = 2;
  // The partial cross-section code sets scatteringAngleFn: code 3 binds RutherfordMurataAngle
  // below.
  s.partialCrossSectionModel = 3;
  s.ionisationPotentialModel = 2;
  s.directionCosineModel = 0;
  s.energyLossModel = 1;
  s.ionisationCrossSectionModel = 4;
  SelectModels(s);
  EXPECT_EQ(s.ionisationCrossSectionFn, &Jakoby);
  EXPECT_EQ(s.totalCrossSectionFn, &MottBrowningTotal);
  EXPECT_EQ(s.scatteringAngleFn, &RutherfordMurataAngle);
  EXPECT_EQ(s.ionisationPotentialFn, &PHIonisationPotential);
  EXPECT_EQ(s.directionCosineFn, &SoumDirection);
  EXPECT_EQ(s.energyLossFn, &BetheStoppingPower);

  // dE/dS code 2 ("Interpolation") and codes out of range leave their hooks; the rest still bind.
  s.energyLossModel = 2;
  // Codes 7 and -1 are out of range, and ionisation code 5 likewise keeps Jakoby. Random-generator
  // code 1 still binds MersenneTwisterRandom.
  s.totalCrossSectionModel = 7;
  s.partialCrossSectionModel = -1;
  s.randomGenerator = 1;
  s.ionisationCrossSectionModel = 5;
  SelectModels(s);
  EXPECT_EQ(s.ionisationCrossSectionFn, &Jakoby);
  EXPECT_EQ(s.energyLossFn, &BetheStoppingPower);
  EXPECT_EQ(s.totalCrossSectionFn, &MottBrowningTotal);
  EXPECT_EQ(s.scatteringAngleFn, &RutherfordMurataAngle);
  EXPECT_EQ(s.randomFn, &MersenneTwisterRandom);
}

}  // namespace
