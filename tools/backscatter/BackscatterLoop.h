#pragma once
// A deliberately plain transport loop for bulk targets at normal incidence, written apart from
// the engine's tracking loop so that the two can be checked against each other. It reads the
// same element tables (through the same interpolation) and the same Joy–Luo stopping power, but
// draws from its own generator with the standard library's functions, and can add physics the
// engine's continuous-slowing-down models do not hold: hard inelastic collisions as discrete
// events, and the knock-on electrons they set moving.
#include <cstdint>

class Element_Info;

namespace backscatter {

struct LoopOptions {
  double beamEnergy = 20.0;      ///< keV
  long electrons = 10000;        ///< primaries
  std::uint64_t seed = 1;        ///< of the loop's own 64-bit Mersenne Twister
  double minimumEnergy = 0.05;   ///< keV; also the threshold above which a leaving electron counts
  double ionisationScale = 1.0;  ///< multiplies the element's mean ionisation potential
  /// Energy transfers above `hardCut` to the bound electrons as discrete Møller collisions (the
  /// continuous loss reduced by their share); the primary is deflected by the binary kinematics.
  bool hardCollisions = false;
  double hardCut = 0.05;  ///< keV
  /// Follow the knocked-on electrons too (needs hardCollisions); those that leave the surface
  /// above the minimum energy count among the backscattered, as an experiment counts them.
  bool knockOns = false;
};

struct LoopResult {
  long electrons = 0;
  long primariesOut = 0;  ///< primaries that left through the surface
  long knockOnsOut = 0;   ///< knock-on electrons that left through the surface
  double Eta() const { return electrons ? double(primariesOut) / double(electrons) : 0.0; }
  double EtaWithKnockOns() const {
    return electrons ? double(primariesOut + knockOnsOut) / double(electrons) : 0.0;
  }
  /// Binomial standard error of Eta().
  double StandardError() const;
};

/// Runs the loop in a bulk target of the element at the given density (g/cm³). Throws
/// std::invalid_argument when knock-ons or hard collisions are asked for an element without
/// shell binding energies in the loop's table, or for options that make no sense.
LoopResult RunLoop(const Element_Info& element, double density, const LoopOptions& options);

}  // namespace backscatter
