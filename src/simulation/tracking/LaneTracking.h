#pragma once
// Several electrons tracked at once, side by side in the lanes of the processor's vector units:
// each step of the collision (cross section, energy loss, deflection, new direction) is worked
// out for all of them together, so that the logarithms, exponentials and sines of independent
// electrons run four at a time instead of one after the other.

#include <cstdint>
#include <functional>

class RandomStream;
class Simulation;
class Trajectory;

/// Electrons per vector of the lanes (four doubles).
inline constexpr int kLaneWidth = 4;

/// The seed word (negative: the generator starts afresh from it) of electron `index` of a run
/// seeded with `runSeed`. Each electron draws from a stream of its own, so that a run gives the
/// same electrons whatever the number of lanes and threads that share it.
int ElectronSeedWord(std::uint32_t runSeed, std::int64_t index);

/// Points `stream` at electron `index`'s stream: `seedWord` takes its seed word and the stream
/// follows it; the Twister, where the simulation draws from it, is seeded from the same word.
void StartElectronStream(const Simulation& simulation, RandomStream& stream, int& seedWord,
                         std::uint32_t runSeed, std::int64_t index);

/// Called with each electron's index and trajectory as it stops.
using FinishedElectron = std::function<void(std::int64_t index, Trajectory& trajectory)>;

/// Tracks electrons `first` … `first + count − 1` of the simulation's point, `bank` at a time (a
/// multiple of kLaneWidth; others are rounded up), each from its own stream (StartElectronStream):
/// every trajectory is, point for point, the one SimulateElectron gives from that stream. Finished
/// electrons are handed to `finished` in the order they stop (not by index), and their lanes take
/// the next electrons, so that the lanes stay full. Updates the simulation's extents and
/// `maxCollisions` as Track does. Throws quorel_error as SimulateElectron does.
void TrackInLanes(Simulation& simulation, std::uint32_t runSeed, std::int64_t first,
                  std::int64_t count, int bank, const FinishedElectron& finished);
