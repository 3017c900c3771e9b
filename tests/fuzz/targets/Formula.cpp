// Chemical formulas as typed into the composition editor.
#include <string_view>

#include "FuzzTargets.h"
#include "models/Composition.h"
#include "simulation/record/simul.h"

// Parses the bytes as a formula, then defines a fresh region's elements from it against one
// default Simulation built on first call, and recomputes that region's composition.
int FuzzFormula(const std::uint8_t* data, std::size_t size) {
  // Called for its side effect: the scratch folder becomes the program directory before any table
  // is read.
  FuzzScratchFolder();
  const std::string_view formula(reinterpret_cast<const char*>(data), size);
  ParseFormula(formula);
  static const Simulation s;
  Region region;
  DefineElementsFromFormula(region, formula, s, false);
  RefreshComposition(region, false, false);
  return 0;
}
