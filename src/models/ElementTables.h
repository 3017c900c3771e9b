#pragma once

class Element_Info;

/// Rows of the element property table: the vacuum pseudo-element and Z = 1 … 103.
inline constexpr int ELEMENT_PROPERTY_ROWS = 104;
/// Rows of the X-ray energy table: Z = 1 … 99.
inline constexpr int XRAY_ENERGY_ROWS = 99;

/// One row of the element property table.
struct ElementProperties {
  const char* symbol;      ///< one upper-case letter, optionally one lower-case letter
  int z;                   ///< atomic number (0 for the vacuum pseudo-element "Va")
  double density;          ///< pure element (g/cm³)
  double atomicWeight;     ///< g/mol
  double fermiEnergy;      ///< eV
  double fermiWaveNumber;  ///< 1/cm
  double plasmonEnergy;    ///< eV
};

/// X-ray energies of one element (keV); 0 where the line or edge does not exist.
struct XRayEnergies {
  float kLine, lLine, mLine;  ///< emission lines
  float kEdge, lEdge, mEdge;  ///< K, LIII and MV ionisation edges
};

/// The 104 rows of the property table, in order of Z.
const ElementProperties* ElementPropertyTable();
/// The 99 rows of the X-ray energy table; row Z − 1 belongs to Z.
const XRayEnergies* XRayEnergyTable();

/// The properties of a chemical symbol, or null when it is unknown. The match is exact and
/// case-sensitive on the first two characters; a one-letter symbol must end there ("Si" is
/// found, "SI" and "si" are not).
const ElementProperties* LookupElement(const char* symbol);

/// Copies the element's K, L, M line and K, LIII, MV edge energies from the X-ray table by
/// its Z; for Z outside 1 … 99 all six become 0.
void SetLineEnergies(Element_Info& element);
