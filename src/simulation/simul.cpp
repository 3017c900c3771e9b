#include "simulation/simul.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "models/SelectModels.h"

int SeedFromClock(std::time_t now) {
  std::tm reference{};
  reference.tm_year = 2000 - 1900;
  reference.tm_mon = 0;
  reference.tm_mday = 1;
  reference.tm_isdst = -1;  // let the C library decide whether daylight saving applies
  const std::time_t start = std::mktime(&reference);
  if (start == static_cast<std::time_t>(-1)) {
    throw std::invalid_argument("The reference date 2000-01-01 cannot be converted");
  }
  const auto seconds = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(start);
  return static_cast<int>(static_cast<std::uint32_t>(seconds));
}

Simulation::Simulation() {
  // Links, owned lists and results start empty and every value field holds its default through
  // the member initialisers; the remaining steps must run in this order.
  seed = SeedFromClock(std::time(nullptr));
  InitDefaultValues();
  SelectModels(*this);  // with the Mersenne Twister this reseeds the shared generator state
  sampleBottom = 1e9;
}

Simulation::Simulation(const Simulation& source) : SimulationValues(source) {
  for (const Region& region : source.regions) regions.push_back(CopyRegion(region, *this));
  if (source.sensorMatrix) {
    sensorMatrix = std::make_unique<double[]>(SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE);
    std::copy_n(source.sensorMatrix.get(), SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE,
                sensorMatrix.get());
  }
}

Simulation::~Simulation() {
  Unlink();
}

void Simulation::InitDefaultValues() {
  // The five preset files of the "Settings" folder are applied here once their reader exists;
  // without them every field keeps its built-in default, as with a missing preset file.
}

bool Simulation::AllocateSensorMatrix() {
  sensorMatrix.reset();
  sensorMatrix.reset(new (std::nothrow) double[SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE]());
  return sensorMatrix != nullptr;
}

void Simulation::LinkAfter(Simulation& predecessor) {
  Unlink();
  previous = &predecessor;
  next = predecessor.next;
  if (next) next->previous = this;
  predecessor.next = this;
}

void Simulation::Unlink() {
  if (previous) previous->next = next;
  if (next) next->previous = previous;
  previous = next = nullptr;
}
