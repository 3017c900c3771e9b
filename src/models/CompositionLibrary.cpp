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

std::optional<LibraryComposition> FindLibraryComposition(std::istream& in,
                                                         const std::string& name) {
  LibraryComposition record;
  while (in >> record.name) {
    long long count = 0;
    if (!(in >> record.formula) || !ReadNumber(in, record.density) || !ReadCount(in, count)) {
      return std::nullopt;
    }
    const bool match = record.name == name;
    // The count comes from the file: elements are added only as their lines are read, so an
    // inflated count ends with the file, never with an allocation of its size.
    record.elements.clear();
    for (long long i = 0; i < count; ++i) {
      LibraryElement element;
      if (!(in >> element.symbol) || !ReadNumber(in, element.weightFraction) ||
          !ReadNumber(in, element.atomicFraction)) {
        return std::nullopt;
      }
      if (match) record.elements.push_back(std::move(element));
    }
    if (match) return record;
  }
  return std::nullopt;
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
