#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One entry per reader of outside files. Each takes any bytes and must return 0 without crashing,
// hanging or allocating beyond a small multiple of its input; libFuzzer calls them through
// LLVMFuzzerTestOneInput, the replay test calls them on the committed inputs.
int FuzzSimulationFile(const std::uint8_t* data, std::size_t size);
int FuzzPresets(const std::uint8_t* data, std::size_t size);
int FuzzCrossSections(const std::uint8_t* data, std::size_t size);
int FuzzAbsorptionTables(const std::uint8_t* data, std::size_t size);
int FuzzFormula(const std::uint8_t* data, std::size_t size);
int FuzzCompositionLibrary(const std::uint8_t* data, std::size_t size);

// A private scratch folder of this process for targets whose reader takes files from the
// program's folder; it becomes the program directory.
const std::string& FuzzScratchFolder();
// Splits an input in two at the first occurrence of the separator line "\n----\n" (the second
// part empty when there is none).
void SplitInput(const std::uint8_t* data, std::size_t size, std::string& first,
                std::string& second);
// Writes bytes to a file, replacing it.
void WriteScratchFile(const std::string& path, const std::string& bytes);
