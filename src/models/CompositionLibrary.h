#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The library of named compositions, "UserLayers.txt" beside the program: plain text, record
// after record, each item on its own line — name, formula, density, element count n, n lines of
// "symbol weightFraction atomicFraction", an empty line. It is read back token by token, so a
// name or formula holding white space cannot be found again.

struct LibraryElement {
  std::string symbol;
  double weightFraction = 0.0;
  double atomicFraction = 0.0;
};

struct LibraryComposition {
  std::string name;
  std::string formula;
  double density = 0.0;  ///< g/cm³
  std::vector<LibraryElement> elements;
};

/// "UserLayers.txt" in the program's folder.
std::filesystem::path CompositionLibraryPath();

/// The first record named exactly `name`; none at the end of the library, and none when a
/// record cannot be read (a number that is not one, a negative count, a file cut short): the
/// records after a damaged one cannot be told apart from its remains.
std::optional<LibraryComposition> FindLibraryComposition(std::istream& in, const std::string& name);

/// The names of the records, in order, up to the first record that cannot be read.
std::vector<std::string> LibraryNames(std::istream& in);

/// Writes one record in the library's layout.
void WriteLibraryComposition(std::ostream& out, const LibraryComposition& composition);

/// Adds a record to the library file at `path` (created when missing) by rewriting the file
/// through a temporary one, so that a failed write leaves the library as it was. False with a
/// message in `error` when the file cannot be written; the caller has checked that the name is
/// not in the library yet.
bool AddLibraryComposition(const std::filesystem::path& path, const LibraryComposition& composition,
                           std::string* error = nullptr);
