// The composition library: the first line is the name looked up, the rest the library.
#include <sstream>
#include <string>

#include "FuzzTargets.h"
#include "models/CompositionLibrary.h"

int FuzzCompositionLibrary(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t end = all.find('\n');
  const std::string name = all.substr(0, end);
  std::istringstream in(end == std::string::npos ? std::string() : all.substr(end + 1));
  FindLibraryComposition(in, name);
  return 0;
}
