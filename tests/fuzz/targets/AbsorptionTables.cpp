// The low-energy absorption tables kcoeff.prn and lcoeff.prn, given as the two parts of the
// input, read for energies on, between and beyond their columns.
#include <string>

#include "FuzzTargets.h"
#include "models/absorption/MassAbsorption.h"

int FuzzAbsorptionTables(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = FuzzScratchFolder();
  std::string k, l;
  SplitInput(data, size, k, l);
  WriteScratchFile(folder + "/INT/kcoeff.prn", k);
  WriteScratchFile(folder + "/INT/lcoeff.prn", l);
  for (float energy : {0.15f, 0.183f, 0.5f, 0.705f, 1.05f}) {
    for (int z : {3, 26, 94}) HenkeEbisuMac(energy, z);
  }
  return 0;
}
