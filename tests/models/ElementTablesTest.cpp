/*
 * Tests the static element property table and its lookup by symbol. Row i holds atomic number i,
 * starting with the pseudo-element Va at row 0, and LookupElement returns a pointer into that same
 * table. The test also checks SetLineEnergies, which copies an element's three line and three edge
 * energies from a table by Z. It covers which Z values have zeroed entries and which fall outside
 * the table and get all zeroes.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "models/Element.h"
#include "models/ElementTables.h"

namespace {

TEST(ElementTables, RowsAreOrderedByAtomicNumberWithWellFormedSymbols) {
  const ElementProperties* table = ElementPropertyTable();
  for (int row = 0; row < ELEMENT_PROPERTY_ROWS; ++row) {
    SCOPED_TRACE(table[row].symbol);
    // The row index is the atomic number, so rows can be addressed directly by Z.
    EXPECT_EQ(table[row].z, row);
    const std::size_t length = std::strlen(table[row].symbol);
    ASSERT_TRUE(length == 1 || length == 2);
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(table[row].symbol[0])));
    if (length == 2) {
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(table[row].symbol[1])));
    }
    // The lookup returns a pointer to the table row itself, not to a copy.
    EXPECT_EQ(LookupElement(table[row].symbol), &table[row]);
  }
}

TEST(LookupElement, FindsSymbolsExactly) {
  const ElementProperties* va = LookupElement("Va");
  ASSERT_NE(va, nullptr);
  EXPECT_EQ(va->z, 0);
  // The vacuum pseudo-element Va has unit density and weight and no Fermi or plasmon values.
  EXPECT_EQ(va->density, 1.0);
  EXPECT_EQ(va->atomicWeight, 1.0);
  EXPECT_EQ(va->fermiEnergy, 0.0);
  EXPECT_EQ(va->fermiWaveNumber, 0.0);
  EXPECT_EQ(va->plasmonEnergy, 0.0);

  const ElementProperties* es = LookupElement("Es");
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(es->z, 99);
  // Es, at Z = 99, is in the property table with zero density.
  EXPECT_EQ(es->density, 0.0);
  EXPECT_EQ(es->atomicWeight, 254.0);
  EXPECT_EQ(es->fermiEnergy, 1.0);
  EXPECT_EQ(es->fermiWaveNumber, 7.0e7);

  const ElementProperties* c = LookupElement("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->density, 2.62);
  EXPECT_EQ(c->atomicWeight, 12.011);
  EXPECT_EQ(LookupElement("Cl")->density, 8.96);
  EXPECT_EQ(LookupElement("Si")->fermiEnergy, 0.555);
  EXPECT_EQ(LookupElement("Cu")->fermiWaveNumber, 1.35e8);

  // The lookup is exact and case-sensitive, so "SI", "si" and "c" fail like an unknown or empty
  // symbol.
  for (const char* unknown : {"Xx", "SI", "si", "", "c"}) {
    EXPECT_EQ(LookupElement(unknown), nullptr) << unknown;
  }
}

TEST(SetLineEnergies, CopiesTheTableAndZeroesOutsideIt) {
  auto energies = [](int z) {
    Element_Info element;
    element.z = z;
    // Presetting every slot to 9 shows that SetLineEnergies overwrites each one, writing zero
    // where the table has no value.
    element.lineEnergy = {9, 9, 9};
    element.edgeEnergy = {9, 9, 9};
    SetLineEnergies(element);
    return element;
  };
  const Element_Info mg = energies(12);
  // Magnesium has no first line energy but does have a first edge.
  EXPECT_EQ(mg.lineEnergy[0], 0.0f);
  EXPECT_GT(mg.edgeEnergy[0], 0.0f);
  EXPECT_EQ(energies(16).edgeEnergy[1], 0.0f);
  for (int z : {61, 84, 85, 86, 87, 88, 89, 96}) EXPECT_EQ(energies(z).lineEnergy[2], 0.0f) << z;
  // Z = 97 and 98 have line energies but all-zero edges.
  for (int z : {97, 98}) {
    const Element_Info e = energies(z);
    EXPECT_GT(e.lineEnergy[0], 0.0f) << z;
    EXPECT_EQ(e.edgeEnergy, (std::array<float, 3>{0, 0, 0})) << z;
  }
  // Z = 0 and Z = 99 and above get only zeroes.
  for (int z : {0, 99, 100, 103}) {
    const Element_Info e = energies(z);
    EXPECT_EQ(e.lineEnergy, (std::array<float, 3>{0, 0, 0})) << z;
    EXPECT_EQ(e.edgeEnergy, (std::array<float, 3>{0, 0, 0})) << z;
  }
  // Copper's Kα line and K edge.
  const Element_Info cu = energies(29);
  EXPECT_NEAR(cu.lineEnergy[0], 8.04, 0.01);
  EXPECT_NEAR(cu.edgeEnergy[0], 8.98, 0.01);
}

}  // namespace
