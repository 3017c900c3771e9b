// The sample and composition editors' rules without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/CompositionEditing.h"
#include "dialogs/SampleEditing.h"
#include "dialogs/SettingsRules.h"
#include "models/Element.h"
#include "simulation/record/SampleBuilder.h"
#include "simulation/record/simul.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own empty folder under the system temp directory. Removing it first means a
// library or sample file left by an earlier run cannot make the first AddToLibrary report a
// duplicate, or a load pick up old data.
fs::path Scratch(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("quorel_editors_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Turns a region's elements into symbol-and-count strings such as "Si1" or "O2", so a whole parsed
// formula compares in one EXPECT_EQ.
std::vector<std::string> Symbols(Region& region) {
  std::vector<std::string> symbols;
  for (const Element_Info& e : region.elements)
    symbols.push_back(std::string(e.symbol.data()) + std::to_string(e.atomCount));
  return symbols;
}

// Lists layer names in the editor's row order, which is how the cut, copy, paste and add checks
// see the stack.
std::vector<std::string> Names(SampleEditing& editing) {
  std::vector<std::string> names;
  for (const LayerRow& row : editing.Rows()) names.push_back(row.name);
  return names;
}

}  // namespace

TEST(CompositionEditing, FormulasGiveElementsFractionsAndDensity) {
  Simulation simulation;
  struct Case {
    std::string formula;
    std::vector<std::string> elements;
  };
  // The cases cover a missing count read as 1 ("SiO2" gives Si1), a repeated symbol merged into
  // one count ("FeFe" gives Fe2) and three-element formulas.
  const Case cases[] = {{"SiO2", {"Si1", "O2"}},        {"O2", {"O2"}},
                        {"Si2O", {"Si2", "O1"}},        {"FeFe", {"Fe2"}},
                        {"CaCO3", {"Ca1", "C1", "O3"}}, {"Al2O3", {"Al2", "O3"}}};
  // A fresh Region and editor for each case, so elements from one formula cannot carry into the
  // next.
  for (const Case& c : cases) {
    Region region;
    CompositionEditing editing(region, simulation);
    editing.SetFormula(c.formula);
    EXPECT_EQ(Symbols(region), c.elements) << c.formula;
    EXPECT_FALSE(editing.Problem().has_value()) << c.formula;
  }
  Region silica;
  CompositionEditing editing(silica, simulation);
  editing.SetFormula("SiO2");
  const Element_Info& si = *silica.elements.front();
  const Element_Info& o = *silica.elements.back();
  // One Si among three atoms gives an atomic fraction of 1/3. The weight fraction is the
  // atom-count-weighted share of atomic weight, Si/(Si + 2·O).
  EXPECT_NEAR(si.atomicFraction, 1.0 / 3, 1e-12);
  EXPECT_NEAR(si.weightFraction, si.atomicWeight / (si.atomicWeight + 2 * o.atomicWeight), 1e-12);
  // The density is the weight-fraction harmonic mix of the element densities, 1/Σ(wᵢ/ρᵢ).
  EXPECT_NEAR(editing.density, 1 / (si.weightFraction / si.density + o.weightFraction / o.density),
              1e-12);
  editing.name = "";
  editing.Apply();
  EXPECT_EQ(silica.name, "SiO2");  // an empty name takes the formula
  // compositionValue is the atom-weighted mean atomic number: for SiO2 it is (14 + 2×8)/3 = 10.
  EXPECT_NEAR(silica.compositionValue, (14 + 2 * 8) / 3.0, 1e-12);

  // Long formulas are cut to 50 characters; unknown symbols keep fractions of 0 and are told.
  Region unknown;
  CompositionEditing typed(unknown, simulation);
  // A 60-character formula is kept at its first 50 characters.
  typed.SetFormula(std::string(60, 'C'));
  EXPECT_EQ(typed.formula.size(), 50u);
  // A lone unknown symbol leaves the weight fractions summing to 0, so the weight check is the one
  // reported.
  typed.SetFormula("Xx");
  EXPECT_EQ(typed.Problem().value_or(""), "Weight Fraction doen't sum to 1.");
  // In "CuXx" copper holds weight fraction 1, so the weight sum passes, but its atomic fraction is
  // 0.5, so the atomic check fails instead.
  typed.SetFormula("CuXx");  // copper takes every weight, but only half the atoms
  EXPECT_EQ(typed.Problem().value_or(""), "Atomic Fraction doen't sum to 1.");
  // Typing 1 as copper's atomic fraction makes both sums 1, leaving only the unknown element to
  // report.
  typed.EditAtomic(0, 1.0);
  EXPECT_EQ(typed.Problem().value_or(""), "Invalid Elements Found!");
  Region empty;
  // A region with no elements reports no problem at all.
  EXPECT_FALSE(CompositionEditing(empty, simulation).Problem().has_value());
}

TEST(CompositionEditing, TypedFractionsFollowEachOther) {
  Simulation simulation;
  Region region;
  CompositionEditing editing(region, simulation);
  editing.SetFormula("SiO");
  // Typing weights turns on userDefinedFractions, and the atomic fractions are recomputed from
  // them.
  editing.EditWeight(0, 0.5);
  editing.EditWeight(1, 0.5);
  EXPECT_TRUE(editing.userDefinedFractions);
  const Element_Info& si = *region.elements.front();
  const Element_Info& o = *region.elements.back();
  // Atomic fraction i = (wᵢ/Aᵢ)/Σ(wⱼ/Aⱼ). With equal weights of 0.5, the lighter oxygen gets the
  // larger atomic share.
  const double s = 0.5 / si.atomicWeight + 0.5 / o.atomicWeight;
  EXPECT_NEAR(si.atomicFraction, 0.5 / si.atomicWeight / s, 1e-12);
  EXPECT_NEAR(o.atomicFraction, 0.5 / o.atomicWeight / s, 1e-12);
  // Auto-complete gives the row what the others leave, then the other kind follows.
  editing.EditWeight(1, 0.3);
  // With oxygen's weight now 0.3, AutoComplete on row 0 gives silicon 1 − 0.3 = 0.7, and the
  // atomic fractions are recomputed to sum to 1.
  editing.AutoComplete(0);
  EXPECT_NEAR(si.weightFraction, 0.7, 1e-12);
  EXPECT_NEAR(si.atomicFraction + o.atomicFraction, 1.0, 1e-12);
  EXPECT_FALSE(editing.Problem().has_value());
  // Clearing the flag derives the fractions from the formula again.
  editing.SetUserDefinedFractions(false);
  EXPECT_NEAR(region.elements.front()->atomicFraction, 0.5, 1e-12);
  // A typed density stays until the flag is cleared.
  editing.TypeDensity(2.2);
  editing.SetFormula("SiO2");
  EXPECT_EQ(editing.density, 2.2);
  editing.SetUserDefinedDensity(false);
  EXPECT_NE(editing.density, 2.2);
}

TEST(CompositionEditing, LibraryRecordsAreFoundAndBadOnesRefused) {
  const fs::path library = Scratch("library") / "UserLayers.txt";
  Simulation simulation;
  Region region;
  CompositionEditing editing(region, simulation);
  editing.SetFormula("Al2O3");
  editing.name = "Sapphire";
  // The first add writes the record and returns no message; the same name a second time is
  // refused.
  EXPECT_FALSE(editing.AddToLibrary(library).has_value());
  EXPECT_EQ(editing.AddToLibrary(library).value_or(""), "Composition Already Exists.");
  editing.name = "";
  // An empty name is refused, and a name with a space gets a message that mentions spaces.
  EXPECT_TRUE(editing.AddToLibrary(library).has_value());
  editing.name = "blue sapphire";
  EXPECT_NE(editing.AddToLibrary(library).value_or("").find("spaces"), std::string::npos);

  Region other;
  CompositionEditing lookup(other, simulation);
  lookup.name = "Sapphire";
  // A second editor on a blank region finds the record by name alone.
  const auto record = lookup.FindInLibrary(library);
  ASSERT_TRUE(record.has_value());
  // Taking the record sets both user-defined flags, so the loaded fractions and density are kept
  // as if typed.
  lookup.TakeFromLibrary(*record);
  EXPECT_EQ(lookup.formula, "Al2O3");
  EXPECT_TRUE(lookup.userDefinedFractions && lookup.userDefinedDensity);
  EXPECT_NEAR(other.elements.front()->weightFraction, region.elements.front()->weightFraction,
              1e-5);
  // Garbage after the record does not hide it, and a name not there finds nothing.
  std::ofstream(library, std::ios::app) << "\n\ngarbage lines\n1.2.3 x\n";
  EXPECT_TRUE(lookup.FindInLibrary(library).has_value());
  lookup.name = "Ruby";
  EXPECT_FALSE(lookup.FindInLibrary(library).has_value());
}

namespace {

/// A settings Simulation with a sample of the given formulas and thicknesses.
std::unique_ptr<Simulation> Sample(std::vector<SampleLayer> layers, int kind, bool substrate) {
  // The 500.0 passed to BuildSample is read back as grainThickness in the grain-boundary test.
  // EXPECT_FALSE makes any builder message fail the calling test without aborting it.
  auto simulation = std::make_unique<Simulation>();
  EXPECT_FALSE(BuildSample(*simulation, layers, kind, substrate, 500.0).has_value());
  return simulation;
}

}  // namespace

TEST(SampleEditing, LayersAreAddedCutCopiedAndPasted) {
  // The last layer has thickness 0 and the substrate flag is set, so its row shows "Substrate"
  // instead of a thickness.
  auto simulation =
      Sample({{"Au", "Au", 0, 20}, {"Si", "Si", 0, 30}, {"Cu", "Cu", 0, 0}}, MultiLayer, true);
  SampleEditing editing(*simulation);
  EXPECT_TRUE(editing.useSubstrate);
  EXPECT_EQ(editing.grainThickness, 1e9);
  std::vector<LayerRow> rows = editing.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].thickness, "20.00 nm");
  EXPECT_EQ(rows[2].thickness, "Substrate");

  // Cut the gold and paste it after the silicon: Si, Au, Cu.
  ASSERT_FALSE(editing.Cut({0}).has_value());
  EXPECT_EQ(editing.Paste(0), 1);
  EXPECT_EQ(Names(editing), (std::vector<std::string>{"Si", "Au", "Cu"}));
  // Copy two layers and paste them twice at the end: they keep their selected order.
  ASSERT_FALSE(editing.Copy({1, 0}).has_value());
  // Paste(-1) appends at the end. Two pastes add two copies of the Si/Au pair.
  editing.Paste(-1);
  editing.Paste(-1);
  EXPECT_EQ(Names(editing), (std::vector<std::string>{"Si", "Au", "Cu", "Si", "Au", "Si", "Au"}));
  // Row 4 is the first pasted Au, so copies keep their 20 nm.
  EXPECT_EQ(editing.Thickness(4), 20.0);  // the copies keep their thickness
  EXPECT_EQ(editing.Remove({}).value_or(""), "No Selected Layer");
  // Removing rows 3–6 drops all four pasted copies, leaving Si, Au, Cu.
  ASSERT_FALSE(editing.Remove({3, 4, 5, 6}).has_value());
  EXPECT_EQ(editing.Count(), 3);

  // New layers: appended without a mark, inserted after the mark.
  EXPECT_EQ(editing.AddLayer(-1), 3);
  EXPECT_EQ(editing.AddLayer(0), 1);
  EXPECT_EQ(Names(editing), (std::vector<std::string>{"Si", "Undefined", "Au", "Cu", "Undefined"}));
  // New layers start at 10 nm, and the two new layers get different colour indices.
  EXPECT_EQ(editing.Thickness(1), 10.0);
  EXPECT_NE(editing.RegionAt(1).colourIndex, editing.RegionAt(4).colourIndex);

  // Thicknesses typed in place.
  EXPECT_FALSE(editing.SetThickness(0, "12.5 nm").has_value());
  EXPECT_EQ(editing.Thickness(0), 12.5);
  // A negative value, zero, a unit alone and empty text each return a message and leave 12.5
  // untouched.
  for (const char* bad : {"-5", "0", "nm", ""}) {
    EXPECT_TRUE(editing.SetThickness(0, bad).has_value()) << bad;
    EXPECT_EQ(editing.Thickness(0), 12.5);
  }
  // An undefined layer cannot be simulated: the sample stays open for editing.
  EXPECT_EQ(editing.Finish().value_or(""), "Invalid element in region Undefined ");
  // Rows 1 and 4 are the two Undefined layers. Once they are gone, Finish writes the stack back:
  // the top bound is 12.5 and the last region reaches SUBSTRATE_EXTENT.
  editing.Remove({1, 4});
  ASSERT_FALSE(editing.Finish().has_value());
  EXPECT_EQ(simulation->regions.front()->upperBound, 12.5);
  EXPECT_EQ(simulation->regions.back()->upperBound, SUBSTRATE_EXTENT);
}

TEST(SampleEditing, SampleFilesRoundTripAndDamagedOnesChangeNothing) {
  const fs::path folder = Scratch("sam");
  auto simulation = Sample({{"Cu", "Cu", 0, 200}, {"Au", "Au", 0, 300}, {"Si", "Si", 0, 100}},
                           GrainBoundary, true);
  {
    SampleEditing editing(*simulation);
    EXPECT_EQ(editing.kind, GrainBoundary);
    EXPECT_EQ(editing.grainThickness, 500.0);
    // In the grain-boundary kind, row 0 also shows "Substrate", not its 200 nm.
    EXPECT_EQ(editing.Rows()[0].thickness, "Substrate");  // grains: the first one too
    simulation->saveSettings = 0;
    simulation->saveTrajectories = 0;
    ASSERT_FALSE(editing.SaveSample((folder / "grains.sam").string()).has_value());
    // Saving must leave the rows showing thicknesses, so row 1 is still 300 nm.
    EXPECT_EQ(editing.Thickness(1), 300.0);  // thicknesses again after the stacked save
  }
  // A different one-layer carbon sample receives the file, so three Cu/Au/Si rows can only come
  // from grains.sam.
  auto other = Sample({{"C", "C", 0, 10}}, MultiLayer, false);
  SampleEditing reopened(*other);
  ASSERT_FALSE(reopened.LoadSample((folder / "grains.sam").string()).has_value());
  ASSERT_EQ(reopened.Count(), 3);
  EXPECT_EQ(reopened.Rows()[1].name, "Au");
  EXPECT_EQ(reopened.Thickness(1), 300.0);
  // Row 1's gold element must come back with z = 79.
  EXPECT_EQ(reopened.RegionAt(1).elements.front()->z, 79);

  // Text that starts like a header but cannot be parsed must return a message and leave the three
  // rows as they were.
  std::ofstream(folder / "bad.sam") << "RozUdorod Simulation File but not really";
  EXPECT_TRUE(reopened.LoadSample((folder / "bad.sam").string()).has_value());
  EXPECT_EQ(reopened.Count(), 3);
  EXPECT_EQ(reopened.LoadSample((folder / "none.sam").string()).value_or(""), "File not found!");
}

TEST(SampleEditing, ConfirmingACompositionLoadsTheElementsData) {
  Simulation simulation;
  Region region;
  CompositionEditing editing(region, simulation);
  editing.SetFormula("Cu");
  editing.Apply();
  // Confirming an applied composition loads element data with no message and sets status 1. A
  // region with no elements stays at status 0.
  EXPECT_FALSE(ConfirmRegionElements(region, simulation).message.has_value());
  EXPECT_EQ(region.status, 1);
  Region none;
  ConfirmRegionElements(none, simulation);
  EXPECT_EQ(none.status, 0);
}

TEST(SettingsRules, BoxesCorrectionsAndLimits) {
  long long count = 0;
  // 24 is below the minimum of 25, so the range message is returned.
  EXPECT_EQ(CheckInteger("24", 25, 1000000000, count).value_or(""),
            "Enter an integer between 25 and 1000000000.");
  // "2.5" fails as a non-integer before any range check.
  EXPECT_EQ(CheckInteger("2.5", 25, 100, count).value_or(""), "Enter an integer.");
  // Surrounding spaces are accepted, and the parsed 300 is written into count.
  EXPECT_FALSE(CheckInteger(" 300 ", 25, 1000, count).has_value());
  EXPECT_EQ(count, 300);
  double value = 0;
  EXPECT_EQ(CheckNumber("abc", 0.0001, 100000, value).value_or(""), "Enter a number.");
  EXPECT_EQ(CheckNumber("0", 0.0001, 100000, value).value_or(""),
            "Enter a number between 0.0001 and 100000.");

  MicroscopeSettings m;
  m.startEnergy = 5;
  m.endEnergy = 2;
  m.energyStep = 0;
  m.scanFrom = 50;
  m.scanTo = 10;
  m.scanStep = -1;
  // An end below the start is raised to the start (2 becomes 5, 10 becomes 50), and a zero or
  // negative step becomes 100.
  ApplyMicroscopeCorrections(m);
  EXPECT_EQ(m.endEnergy, 5);
  EXPECT_EQ(m.energyStep, 100);
  EXPECT_EQ(m.scanTo, 50);
  EXPECT_EQ(m.scanStep, 100);

  EXPECT_EQ(LimitText(UNSET_LIMIT), "auto");
  EXPECT_EQ(ParseLimit("auto"), UNSET_LIMIT);
  EXPECT_EQ(ParseLimit(" 12.5 "), 12.5);
  // Unparseable text, like "auto", gives UNSET_LIMIT, and "auto" is the text shown for it.
  EXPECT_EQ(ParseLimit("junk"), UNSET_LIMIT);
  struct Case {
    double minimum, maximum;
    bool log;
    double newMinimum, newMaximum;
    std::size_t messages;
  };
  // On a log row, a minimum ≤ 0 becomes 1, and each correction adds a message. With (5, −2) the
  // maximum becomes 1 as well, and max ≤ min is then reported again, giving 2 messages. On a
  // linear row, max ≤ min resets the minimum to 0.
  const Case cases[] = {
      {0, 10, true, 1, 10, 1},                    // a logarithmic minimum of 0
      {5, -2, true, 1, 1, 2},                     // both ≤ 0 … then max ≤ min
      {10, 5, false, 0, 5, 1},                    // max ≤ min on a linear row
      {UNSET_LIMIT, 5, true, UNSET_LIMIT, 5, 0},  // unset stays unset
      {2, 8, false, 2, 8, 0},
  };
  for (const Case& c : cases) {
    const LimitCheck check = VerifyLimits(c.minimum, c.maximum, c.log);
    EXPECT_EQ(check.minimum, c.newMinimum) << c.minimum << " " << c.maximum;
    EXPECT_EQ(check.maximum, c.newMaximum) << c.minimum << " " << c.maximum;
    EXPECT_EQ(check.messages.size(), c.messages) << c.minimum << " " << c.maximum;
  }
  EXPECT_TRUE(EnabledLimits(3, false).maximum);
  EXPECT_TRUE(EnabledLimits(0, true).minimum);
  EXPECT_FALSE(EnabledLimits(0, true).maximum);
  EXPECT_FALSE(EnabledLimits(1, false).minimum);
}
