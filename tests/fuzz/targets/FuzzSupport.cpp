/*
 * Sets up the files the fuzz targets read. One scratch folder per process, with an INT subfolder,
 * is made on first use and set as the program directory. Inputs are split in two at a separator
 * line, and each part is written over a scratch file.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FuzzTargets.h"
#include "simulation/io/ProgramPaths.h"

const std::string& FuzzScratchFolder() {
  // The static initializer runs once, so later calls return the same path without touching the
  // disk.
  static const std::string folder = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("quorel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "INT");
    SetProgramDirectory(path);
    return path.string();
  }();
  return folder;
}

void SplitInput(const std::uint8_t* data, std::size_t size, std::string& first,
                std::string& second) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find("\n----\n");
  first = all.substr(0, cut);
  // Adding 6 skips the separator's six characters. When there is no separator, substr(0, npos)
  // takes the whole input as the first part.
  second = cut == std::string::npos ? std::string() : all.substr(cut + 6);
}

void WriteScratchFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
