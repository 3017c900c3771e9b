/*
 * Tests a plain-text library of named compositions. Records written by WriteLibraryComposition are
 * read back by FindLibraryComposition, which matches names exactly. A damaged record stops the
 * search rather than being skipped. AddLibraryComposition appends records to a file and reports a
 * failure through an optional error string. As the expected prefix shows, a record is the name,
 * formula, density and element count on their own lines, then one "symbol number number" line per
 * element and a blank line.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "models/CompositionLibrary.h"

namespace {

LibraryComposition Silica() {
  return {"Silica", "SiO2", 2.2, {{"Si", 0.467435, 0.333333}, {"O", 0.532565, 0.666667}}};
}

TEST(CompositionLibrary, FindsARecordByItsExactName) {
  std::ostringstream out;
  WriteLibraryComposition(out, {"Copper", "Cu", 8.96, {{"Cu", 1, 1}}});
  WriteLibraryComposition(out, Silica());
  EXPECT_EQ(out.str().substr(0, 25), "Copper\nCu\n8.96\n1\nCu 1 1\n\n");

  std::istringstream in(out.str());
  const auto found = FindLibraryComposition(in, "Silica");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->formula, "SiO2");
  EXPECT_DOUBLE_EQ(found->density, 2.2);
  ASSERT_EQ(found->elements.size(), 2u);
  EXPECT_EQ(found->elements[1].symbol, "O");
  EXPECT_DOUBLE_EQ(found->elements[1].atomicFraction, 0.666667);
  // Matching is exact and case-sensitive: "silica", an empty name and an absent name all find
  // nothing. Each name gets a fresh stream because a search reads the stream forward.
  for (const char* name : {"silica", "", "Glass"}) {
    std::istringstream again(out.str());
    EXPECT_FALSE(FindLibraryComposition(again, name)) << name;
  }
}

TEST(CompositionLibrary, DamagedRecordsEndTheSearch) {
  for (const char* text : {"A SiO2 2.2 999999999999 Si 0.5 0.5\n",  // inflated count, file ends
                           "A SiO2 2.2 -1\n",                       // negative count
                           "A SiO2 dense 1 Si 1 1\n",               // density not a number
                           "A SiO2 2.2 1 Si 1\n",                   // element line cut short
                           "A SiO2 2.2 99999999999999999999999 Si 1 1\n"}) {
    // A valid Silica record follows each damaged one, yet the search must still fail, so reading
    // stops at the damage instead of resuming at the next record.
    std::istringstream in(std::string(text) + "Silica SiO2 2.2 0\n");
    EXPECT_FALSE(FindLibraryComposition(in, "Silica")) << text;
  }
}

TEST(CompositionLibrary, AddingKeepsTheRecordsBefore) {
  // The process id keeps concurrent runs from sharing a file, and removing it first makes the
  // first add start an empty file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("quorel-library-" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(path);
  ASSERT_TRUE(AddLibraryComposition(path, {"Copper", "Cu", 8.96, {{"Cu", 1, 1}}}));
  ASSERT_TRUE(AddLibraryComposition(path, Silica()));
  std::ifstream in(path);
  const auto found = FindLibraryComposition(in, "Silica");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->elements.size(), 2u);
  std::string error;
  // A path below a regular file cannot be opened, so the add fails and must fill the error string.
  EXPECT_FALSE(AddLibraryComposition(path / "no", Silica(), &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove(path);
}

}  // namespace
