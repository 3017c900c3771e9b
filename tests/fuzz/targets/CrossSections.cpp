// The elastic cross-section tables of an element: the total table and the angle table, given
// as the two parts of the input.
#include <string>

#include "FuzzTargets.h"
#include "models/Element.h"

int FuzzCrossSections(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = FuzzScratchFolder();
  std::string total, angles;
  SplitInput(data, size, total, angles);
  WriteScratchFile(folder + "/INT/rcc.tot", total);
  WriteScratchFile(folder + "/INT/rcc.r", angles);
  Element_Info carbon;
  carbon.symbol = {'C', 0, 0};
  carbon.z = 6;
  carbon.LoadFich();
  return 0;
}
