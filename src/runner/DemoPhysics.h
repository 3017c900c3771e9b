#pragma once

#include <cstdint>

class Simulation;

// Textbook physics for the demonstration run, standing in until the published model families
// are selectable: the screened Rutherford cross section with Bishop's screening parameter, Joy
// and Luo's stopping power and a 64-bit Mersenne Twister.
namespace demo {

/// Installs the demonstration hooks and seeds their generator.
void InstallDemoPhysics(Simulation& simulation, std::uint64_t seed);

}  // namespace demo
