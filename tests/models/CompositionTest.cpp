/*
 * Checks that ParseFormula splits a chemical formula into symbol and count terms, and that
 * DefineElementsFromFormula turns those terms into a Region's elements. The region gets merged
 * counts, atomic and weight fractions, mass and mean-Z totals, a density derived from the
 * elements, and per-element ionisation and edge data.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "models/Composition.h"
#include "simulation/record/simul.h"

namespace {

// Flattens the parsed terms into pairs so that whole results compare with a single EXPECT_EQ.
std::vector<std::pair<std::string, int>> Terms(const std::string& formula) {
  std::vector<std::pair<std::string, int>> terms;
  for (const FormulaTerm& term : ParseFormula(formula)) terms.emplace_back(term.symbol, term.count);
  return terms;
}

std::vector<std::pair<std::string, int>> Elements(const Region& region) {
  std::vector<std::pair<std::string, int>> elements;
  for (const Element_Info& e : region.elements) {
    // The symbol is a null-terminated character array, so data() yields the C string.
    elements.emplace_back(std::string(e.symbol.data()), e.atomCount);
  }
  return elements;
}

using Pairs = std::vector<std::pair<std::string, int>>;

// Repeated symbols stay separate at parse time, a zero count becomes 1, and non-letter characters
// are skipped. An oversized count is capped at 1000000000, and text without an upper-case start
// yields no terms.
TEST(ParseFormula, SplitsSymbolsAndCounts) {
  const std::pair<const char*, Pairs> cases[] = {
      {"SiO2", {{"Si", 1}, {"O", 2}}},         {"O2", {{"O", 2}}}, {"Si2O", {{"Si", 2}, {"O", 1}}},
      {"FeFe", {{"Fe", 1}, {"Fe", 1}}},        {"C", {{"C", 1}}},  {"CO", {{"C", 1}, {"O", 1}}},
      {"Al2O3", {{"Al", 2}, {"O", 3}}},        {"H0", {{"H", 1}}},  // a zero count means 1
      {"(CH2)n", {{"C", 1}, {"H", 2}}},                             // other characters are skipped
      {"Ca99999999999", {{"Ca", 1000000000}}}, {"", {}},           {"xyz", {}},
  };
  for (const auto& [formula, expected] : cases) EXPECT_EQ(Terms(formula), expected) << formula;
}

TEST(Composition, DerivesFractionsAndDensityFromTheFormula) {
  Simulation simulation;
  Region silica;
  const CompositionTotals totals = DefineElementsFromFormula(silica, "SiO2", simulation, false);
  EXPECT_EQ(Elements(silica), (Pairs{{"Si", 1}, {"O", 2}}));
  EXPECT_EQ(silica.elementCount, 2);
  // Atomic weights of Si and O give 28.0855 + 31.9988 = 60.0843.
  const double mass = 28.0855 + 2 * 15.9994;
  EXPECT_DOUBLE_EQ(totals.mass, mass);
  // The mean Z is weighted by atoms: (14 + 2·8) / 3 = 10.
  EXPECT_DOUBLE_EQ(totals.meanZ, (14 + 2 * 8) / 3.0);
  const Element_Info& si = *silica.elements.front();
  const Element_Info& o = *silica.elements.back();
  EXPECT_DOUBLE_EQ(si.weightFraction, 28.0855 / mass);
  EXPECT_DOUBLE_EQ(o.atomicFraction, 2.0 / 3);
  // Without a typed density, the region's density is the inverse of the weight-fraction-weighted
  // specific volumes of the pure elements, 2.33 for Si and 1.429 for O.
  EXPECT_DOUBLE_EQ(silica.density, 1 / (si.weightFraction / 2.33 + o.weightFraction / 1.429));
  EXPECT_GT(si.ionisationPotential, 0.0);
  EXPECT_NEAR(si.joyLuoK, 0.734 * std::pow(14, 0.037), 1e-15);
  EXPECT_GT(si.edgeEnergy[0], 1.8f);

  Region iron;
  DefineElementsFromFormula(iron, "FeFe", simulation, false);
  // Repeated symbols merge into one element with the summed count, so iron holds the whole weight
  // fraction of exactly 1.
  EXPECT_EQ(Elements(iron), (Pairs{{"Fe", 2}}));
  EXPECT_EQ(iron.elements.front()->weightFraction, 1.0);

  Region typedDensity;
  typedDensity.density = 4.5;
  // With the last argument true, the density already set on the region is kept.
  DefineElementsFromFormula(typedDensity, "Cu", simulation, true);
  EXPECT_EQ(typedDensity.density, 4.5);
}

TEST(Composition, UnknownElementsKeepNoFractions) {
  Simulation simulation;
  Region region;
  DefineElementsFromFormula(region, "XxCu", simulation, false);
  ASSERT_EQ(region.elements.size(), 2u);
  const Element_Info& unknown = *region.elements.front();
  // An unknown symbol gets density -1 and zero weight fraction and potential, but it still counts
  // as an atom, so Cu's atomic fraction is 1/2.
  EXPECT_EQ(unknown.density, -1.0);
  EXPECT_EQ(unknown.weightFraction, 0.0);
  EXPECT_EQ(unknown.ionisationPotential, 0.0);
  // Fractions are shared among all counted atoms, unknown ones included.
  EXPECT_EQ(region.elements.back()->atomicFraction, 0.5);
}

}  // namespace
