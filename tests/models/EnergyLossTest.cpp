/*
 * Tests the energy-loss models. JoyLuoIonisationPotential, BergerSeltzerIonisationPotential and
 * PHIonisationPotential are checked at the Z values where their forms switch. The stopping powers
 * are checked against the Joy-Luo and Bethe formulas written out by hand. The Bethe law is shown
 * to continue as 1/√E at low energy instead of turning into a gain. An element is shown to keep
 * the ionisation potential chosen when it was defined.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "models/Composition.h"
#include "models/EnergyLoss.h"
#include "models/SelectModels.h"
#include "simulation/record/simul.h"

namespace {

TEST(IonisationPotential, ModelsAndTheirSwitchPoints) {
  // Joy-Luo returns a fixed 0.138 keV at Z = 12 and switches to Berger-Seltzer from Z = 13, where
  // 0.0588/13^0.19 + 0.00976·13 ≈ 0.036 + 0.127 = 0.163.
  EXPECT_NEAR(JoyLuoIonisationPotential(12), 0.138, 1e-15);
  const double bergerSeltzer13 = 0.0588 / std::pow(13, 0.19) + 0.00976 * 13;
  EXPECT_EQ(JoyLuoIonisationPotential(13), bergerSeltzer13);
  EXPECT_NEAR(bergerSeltzer13, 0.163, 0.001);
  EXPECT_EQ(BergerSeltzerIonisationPotential(79), 0.0588 / std::pow(79, 0.19) + 0.00976 * 79);
  // "PH": a polynomial up to Z = 20, a rational form from Z = 21.
  const double z = 20;
  // The bracketed polynomial is in eV, and the factor 0.001 converts it to keV.
  EXPECT_NEAR(PHIonisationPotential(20),
              (14.858 + 15.4 * z - 2.9276 * z * z + 0.5348 * z * z * z - 0.03563 * z * z * z * z +
               7.7733e-4 * z * z * z * z * z) *
                  0.001,
              1e-12);
  const double y = 21;
  EXPECT_NEAR(PHIonisationPotential(21),
              (35.576 * y - 2034.18 - 0.1142 * y * y + 63824.348 / y - 658308.68 / (y * y)) * 0.001,
              1e-12);
  // At Z = 1, the factor 0.734·Z^0.037 is exactly 0.734.
  EXPECT_EQ(JoyLuoK(1), 0.734);
}

class StoppingPowerTest : public ::testing::Test {
 protected:
  // Each test builds a fresh copper region, taking its density from the element table.
  void SetUp() override { DefineElementsFromFormula(copper, "Cu", simulation, false); }
  Simulation simulation;
  Region copper;
};

TEST_F(StoppingPowerTest, JoyLuoBelow30keVBetheAbove) {
  const Element_Info& cu = *copper.elements.front();
  const double j = cu.ionisationPotential, k = cu.joyLuoK;
  // The Joy-Luo form: −0.00785 ρ (Z/A) ln(1.166 (E + kJ)/J) / E, with J and k taken from the
  // defined element.
  auto joyLuo = [&](double e) {
    return -0.00785 * copper.density * (29.0 / cu.atomicWeight) *
           std::log(1.166 * (e + k * j) / j) / e;
  };
  auto bethe = [&](double e) {
    // g is 1/γ for kinetic energy E over the 511 keV rest energy, and b2 is β² = 1 − g².
    const double g = 1 / (e / 511 + 1), b2 = 1 - g * g;
    return -0.0157 * copper.density * (29.0 / cu.atomicWeight) *
           (std::log(297.91 * b2 / j) - std::log(1 - b2) - b2) / (511 * b2);
  };
  EXPECT_NEAR(JoyLuoStoppingPower(copper, 30), joyLuo(30), 1e-15);
  // The switch is inclusive: 30 keV still uses Joy-Luo, and 30.5 keV already uses Bethe.
  EXPECT_NEAR(JoyLuoStoppingPower(copper, 30.5), bethe(30.5), 1e-15);
  EXPECT_NEAR(BetheStoppingPower(copper, 10), bethe(10), 1e-15);
  // Copper at 10 keV loses about ten eV per nm, and the two forms agree within 10 % at 30 keV.
  EXPECT_LT(JoyLuoStoppingPower(copper, 10), -0.005);
  EXPECT_GT(JoyLuoStoppingPower(copper, 10), -0.02);
  EXPECT_NEAR(joyLuo(30) / bethe(30), 1.0, 0.1);

  // A region with no elements loses nothing, even with a density set.
  Region empty;
  empty.density = 2;
  EXPECT_EQ(JoyLuoStoppingPower(empty, 5), 0.0);
  EXPECT_EQ(BetheStoppingPower(empty, 5), 0.0);
}

TEST_F(StoppingPowerTest, BetheNeverTurnsIntoAGainAtLowEnergy) {
  // Copper, J ≈ 0.314 keV: Bethe's logarithm would vanish near 0.27 keV and turn positive
  // below. Under 6.338 J (about 2 keV) the loss continues as 1/√E (Rao-Sahib and Wittry),
  // meeting the Bethe value at 6.338 J.
  const double j = copper.elements.front()->ionisationPotential;
  // For copper, J ≈ 0.314 keV, so the switch point is e1 ≈ 1.99 keV.
  const double e1 = 6.338 * j;
  const double atE1 = BetheStoppingPower(copper, e1);
  // Just below e1 the loss must match the value at e1 within a relative 1e-9, so the two forms
  // join without a step.
  EXPECT_NEAR(BetheStoppingPower(copper, e1 * (1 - 1e-12)), atE1, 1e-9 * -atE1);
  double previous = BetheStoppingPower(copper, 30.0);
  for (double e : {10.0, 5.0, e1, 1.5, 1.0, 0.5, 0.27, 0.2, 0.1, 0.05, 0.01}) {
    const double loss = BetheStoppingPower(copper, e);
    SCOPED_TRACE(e);
    EXPECT_LT(loss, 0.0);
    EXPECT_LT(loss, previous);  // a slower electron loses more per nm
    if (e < e1) {
      // Below e1 the loss scales as √(e1/e): at e = e1/4 it is twice the loss at e1.
      EXPECT_NEAR(loss, atE1 * std::sqrt(e1 / e), 1e-9 * -loss);
    }
    previous = loss;
  }
}

TEST_F(StoppingPowerTest, AnElementKeepsThePotentialOfItsDefinition) {
  Simulation bergerSeltzer;
  bergerSeltzer.ionisationPotentialModel = 1;
  // SelectModels applies the chosen ionisation model index, here 1 for Berger-Seltzer.
  SelectModels(bergerSeltzer);
  Region carbon;
  DefineElementsFromFormula(carbon, "C", bergerSeltzer, false);
  bergerSeltzer.ionisationPotentialModel = 0;
  SelectModels(bergerSeltzer);
  // The potential is fixed when the element is defined, so switching back to model 0 afterwards
  // leaves carbon's stored value unchanged.
  EXPECT_EQ(carbon.elements.front()->ionisationPotential, BergerSeltzerIonisationPotential(6));
}

}  // namespace
