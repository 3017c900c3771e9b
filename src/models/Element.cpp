/*
 * Clears and sizes an element's twelve X-ray arrays, and loads its elastic tables from two binary
 * files in the program's INT folder. ForEachXRayArray lets detaching and allocating treat every
 * array alike. LoadFich builds the file stem, reads the total cross sections, then the angle
 * table, and then prepares the draw hints from the angles as they stand.
 */
#include "models/Element.h"

#include <fstream>

#include "boost_logging/Logging.h"
#include "simulation/io/LittleEndian.h"
#include "simulation/io/ProgramPaths.h"

namespace {

// Visits the four families in a fixed order, with three arrays each (K, LIII, MV).
template <class F>
void ForEachXRayArray(Element_Info& element, F&& action) {
  for (auto* family : {&element.depthGenerated, &element.depthEmitted, &element.radialGenerated,
                       &element.radialEmitted}) {
    for (std::vector<double>& array : *family) action(array);
  }
}

}  // namespace

void Element_Info::DetachXRayArrays() {
  // Swapping with a fresh empty vector releases the storage, which clear() would keep;
  // HasXRayArrays then reads false.
  ForEachXRayArray(*this, [](std::vector<double>& array) { std::vector<double>().swap(array); });
}

void Element_Info::AllocateXRayArrays(std::size_t divisions) {
  ForEachXRayArray(*this, [divisions](std::vector<double>& array) {
    // The swap replaces size and contents in one step, whatever size the array had before.
    std::vector<double>(divisions, 0.0).swap(array);
  });
}

std::string Element_Info::DataFileStem() const {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const char first = lower(symbol[0]);
  // A terminator in the second place marks a one-letter symbol, which is doubled: "C" gives 'c'
  // twice and the stem "rcc".
  const char second = symbol[1] == '\0' ? first : lower(symbol[1]);
  return std::string{'r', first, second};
}

int Element_Info::LoadFich() {
  const std::filesystem::path folder = ProgramDirectory() / "INT";
  const std::string stem = DataFileStem();

  const std::filesystem::path totalPath = folder / (stem + ".tot");
  std::ifstream total(totalPath, std::ios::binary);
  if (!total) {
    QUOREL_LOG(error) << "Cannot read total cross section data the file: " << totalPath.string();
    return TotalFileMissing;
  }
  // 26 records: tabulation energy (unused), then the cross section, both little-endian doubles.
  std::array<unsigned char, CROSS_SECTION_ENERGY_COUNT * 16> totalBytes{};
  total.read(reinterpret_cast<char*>(totalBytes.data()), totalBytes.size());
  // gcount is the count of bytes actually read, and only whole 16-byte records are used; a
  // 100-byte file fills entries 0 to 5 from bytes 16i + 8.
  const auto totalRead = static_cast<std::size_t>(total.gcount());
  for (std::size_t i = 0; i < CROSS_SECTION_ENERGY_COUNT && 16 * i + 16 <= totalRead; ++i) {
    totalCrossSectionTable[i] = LoadDoubleLE(&totalBytes[16 * i + 8]);
  }

  const std::filesystem::path anglePath = folder / (stem + ".r");
  std::ifstream angles(anglePath, std::ios::binary);
  if (!angles) {
    QUOREL_LOG(error) << "Cannot read partial cross section data the file: " << anglePath.string();
    return PartialFileMissing;
  }
  // 26 rows of 200 little-endian floats.
  std::vector<unsigned char> angleBytes(CROSS_SECTION_ENERGY_COUNT * ANGLE_NODE_COUNT * 4);
  angles.read(reinterpret_cast<char*>(angleBytes.data()),
              static_cast<std::streamsize>(angleBytes.size()));
  const auto anglesRead = static_cast<std::size_t>(angles.gcount());
  for (std::size_t k = 0;
       k < CROSS_SECTION_ENERGY_COUNT * ANGLE_NODE_COUNT && 4 * k + 4 <= anglesRead; ++k) {
    // The index k runs row by row: k = 205 lands in row 1, column 5.
    angleTable[k / ANGLE_NODE_COUNT][k % ANGLE_NODE_COUNT] = LoadFloatLE(&angleBytes[4 * k]);
  }
  // The hints are computed from the whole table, so entries that a short file left untouched count
  // as well.
  PrepareAngleDrawHints();
  return Loaded;
}
