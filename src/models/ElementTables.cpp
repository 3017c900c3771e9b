/*
 * Finds an element's static properties by its chemical symbol and copies its X-ray line and edge
 * energies by its atomic number.
 */
#include "models/ElementTables.h"

#include "models/Element.h"

const ElementProperties* LookupElement(const char* symbol) {
  if (!symbol || symbol[0] == '\0') return nullptr;
  const char first = symbol[0];
  const char second = symbol[1];
  const ElementProperties* table = ElementPropertyTable();
  for (int row = 0; row < ELEMENT_PROPERTY_ROWS; ++row) {
    const char* candidate = table[row].symbol;
    // Comparing the second characters also compares terminators: "C" matches only a one-letter
    // row, and "Ca" cannot match "C".
    if (candidate[0] == first && candidate[1] == second) return &table[row];
  }
  return nullptr;
}

void SetLineEnergies(Element_Info& element) {
  // Z = 0, the vacuum pseudo-element, and any Z beyond the table's rows get zeros instead of a
  // table read.
  if (element.z < 1 || element.z > XRAY_ENERGY_ROWS) {
    element.lineEnergy = {0.0f, 0.0f, 0.0f};
    element.edgeEnergy = {0.0f, 0.0f, 0.0f};
    return;
  }
  const XRayEnergies& row = XRayEnergyTable()[element.z - 1];
  element.lineEnergy = {row.kLine, row.lLine, row.mLine};
  element.edgeEnergy = {row.kEdge, row.lEdge, row.mEdge};
}
