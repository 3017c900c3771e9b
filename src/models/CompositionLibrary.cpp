#include "models/CompositionLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "simulation/io/ProgramPaths.h"
#include "simulation/io/SafeFile.h"

namespace {

// The next white-space separated token as a number; false when there is none or it is not one.
bool ReadNumber(std::istream& in, double& value) {
  std::string token;
  if (!(in >> token)) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(token.c_str(), &end);
  return end == token.c_str() + token.size() && errno == 0;
}

bool ReadCount(std::istream& in, long long& count) {
  std::string token;
  if (!(in >> token)) return false;
  char* end = nullptr;
  errno = 0;
  count = std::strtoll(token.c_str(), &end, 10);
  return end == token.c_str() + token.size() && errno == 0 && count >= 0;
}

}  // namespace

std::filesystem::path CompositionLibraryPath() {
  return ProgramDirectory() / "UserLayers.txt";
}

namespace {

// Reads the next record; its elements are kept only when `keep` says so for its name. False at
// the end of the library or at a record that cannot be read.
template <class Keep>
bool NextRecord(std::istream& in, LibraryComposition& record, Keep keep) {
  if (!(in >> record.name)) return false;
  long long count = 0;
  if (!(in >> record.formula) || !ReadNumber(in, record.density) || !ReadCount(in, count))
    return false;
  const bool kept = keep(record.name);
  // The count comes from the file: elements are added only as their lines are read, so an
  // inflated count ends with the file, never with an allocation of its size.
  record.elements.clear();
  for (long long i = 0; i < count; ++i) {
    LibraryElement element;
    if (!(in >> element.symbol) || !ReadNumber(in, element.weightFraction) ||
        !ReadNumber(in, element.atomicFraction)) {
      return false;
    }
    if (kept) record.elements.push_back(std::move(element));
  }
  return true;
}

}  // namespace

std::optional<LibraryComposition> FindLibraryComposition(std::istream& in,
                                                         const std::string& name) {
  LibraryComposition record;
  const auto match = [&name](const std::string& candidate) { return candidate == name; };
  while (NextRecord(in, record, match)) {
    if (record.name == name) return record;
  }
  return std::nullopt;
}

std::vector<std::string> LibraryNames(std::istream& in) {
  std::vector<std::string> names;
  LibraryComposition record;
  while (NextRecord(in, record, [](const std::string&) { return false; }))
    names.push_back(record.name);
  return names;
}

void WriteLibraryComposition(std::ostream& out, const LibraryComposition& composition) {
  out << composition.name << '\n'
      << composition.formula << '\n'
      << composition.density << '\n'
      << composition.elements.size() << '\n';
  for (const LibraryElement& e : composition.elements) {
    out << e.symbol << ' ' << e.weightFraction << ' ' << e.atomicFraction << '\n';
  }
  out << '\n';
}

bool AddLibraryComposition(const std::filesystem::path& path, const LibraryComposition& composition,
                           std::string* error) {
  std::string previous;
  if (std::ifstream in{path, std::ios::binary}) {
    previous.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return WriteFileAtomically(
      path.string(),
      [&](std::ostream& out) {
        out << previous;
        WriteLibraryComposition(out, composition);
      },
      error, false);
}
