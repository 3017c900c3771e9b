/*
 * Tests Element_Info::LoadFich against binary tables written into a temporary program directory.
 * The fixture points the program directory at a per-process folder holding an INT subfolder. The
 * writers put a total cross-section file (.tot) and an angle file (.r) there, with values that
 * encode their own positions. The tests then check the file stems, full loads, the codes for
 * missing files and how truncated files load.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "models/Element.h"
#include "simulation/io/ProgramPaths.h"

namespace {

namespace fs = std::filesystem;

// Writes the little-endian bytes of values of type T.
template <class T>
void AppendLE(std::vector<char>& bytes, T value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));  // the test host is little-endian, as the files are
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

class LoadFichTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes apart; remove_all clears anything
    // left from an earlier run with the same id.
    folder_ = fs::temp_directory_path() / ("quorel-int-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "INT");
    SetProgramDirectory(folder_);
  }
  void TearDown() override {
    SetProgramDirectory({});
    fs::remove_all(folder_);
  }

  // 26 records of two doubles make 416 bytes; resize truncates or zero-pads to the requested size,
  // so 200 bytes keep 12 whole records and 8 bytes of the 13th.
  void WriteTotal(const std::string& stem, std::size_t bytes) {
    std::vector<char> data;
    for (int i = 0; i < 26; ++i) {
      AppendLE(data, 0.1 * i);     // tabulation energy, ignored
      AppendLE(data, 1000.0 + i);  // cross section
    }
    data.resize(bytes);
    std::ofstream(folder_ / "INT" / (stem + ".tot"), std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
  }

  // 26 rows of 200 floats make 20800 bytes; each value is row·1000 + column, so angleTable[3][7]
  // must read 3007.
  void WriteAngles(const std::string& stem, std::size_t bytes) {
    std::vector<char> data;
    for (int i = 0; i < 26; ++i) {
      for (int j = 0; j < 200; ++j) AppendLE(data, static_cast<float>(i * 1000 + j));
    }
    data.resize(bytes);
    std::ofstream(folder_ / "INT" / (stem + ".r"), std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
  }

  static Element_Info Named(const char* symbol) {
    Element_Info element;
    // Copies at most two characters, padding with a zero only when the symbol is shorter.
    std::strncpy(element.symbol.data(), symbol, 2);
    return element;
  }

  fs::path folder_;
};

TEST_F(LoadFichTest, FileStemsUseTheLowerCaseSymbol) {
  // The stem is "r" plus the lower-case symbol, with a one-letter symbol doubled: "C" gives "rcc".
  EXPECT_EQ(Named("C").DataFileStem(), "rcc");
  EXPECT_EQ(Named("Au").DataFileStem(), "rau");
  EXPECT_EQ(Named("S").DataFileStem(), "rss");
}

TEST_F(LoadFichTest, LoadsBothTables) {
  WriteTotal("rcc", 416);
  WriteAngles("rcc", 20800);
  Element_Info carbon = Named("C");
  EXPECT_EQ(carbon.LoadFich(), Element_Info::Loaded);
  EXPECT_EQ(carbon.totalCrossSectionTable[0], 1000.0);
  EXPECT_EQ(carbon.totalCrossSectionTable[25], 1025.0);
  EXPECT_EQ(carbon.angleTable[0][0], 0.0f);
  EXPECT_EQ(carbon.angleTable[3][7], 3007.0f);
  EXPECT_EQ(carbon.angleTable[25][199], 25199.0f);
}

TEST_F(LoadFichTest, MissingFilesAreReportedByTheirCodes) {
  WriteAngles("rau", 20800);  // present, but never read without the total file
  Element_Info gold = Named("Au");
  EXPECT_EQ(gold.LoadFich(), Element_Info::TotalFileMissing);
  EXPECT_EQ(gold.angleTable[3][7], 0.0f);

  fs::remove(folder_ / "INT" / "rau.r");
  WriteTotal("rau", 416);
  // The same object loaded again: the total file alone loads and is reported as
  // PartialFileMissing.
  EXPECT_EQ(gold.LoadFich(), Element_Info::PartialFileMissing);
  EXPECT_EQ(gold.totalCrossSectionTable[25], 1025.0);
}

TEST_F(LoadFichTest, ShortFilesFillWhatTheyHold) {
  WriteTotal("rcu", 200);       // 12 whole records and half of the 13th
  WriteAngles("rcu", 801 * 4);  // four whole rows and the first float of the fifth
  Element_Info copper = Named("Cu");
  copper.totalCrossSectionTable.fill(-5.0);
  for (auto& row : copper.angleTable) row.fill(-7.0f);
  // Truncated files still count as Loaded; the entries past the data keep the -5 and -7 sentinels,
  // so nothing beyond them is overwritten.
  EXPECT_EQ(copper.LoadFich(), Element_Info::Loaded);
  EXPECT_EQ(copper.totalCrossSectionTable[11], 1011.0);
  EXPECT_EQ(copper.totalCrossSectionTable[12], -5.0);
  EXPECT_EQ(copper.angleTable[4][0], 4000.0f);
  EXPECT_EQ(copper.angleTable[4][1], -7.0f);
  EXPECT_EQ(copper.angleTable[25][199], -7.0f);
}

}  // namespace
