#include "simulation/record/simul.h"

#include <algorithm>
#include <cmath>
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

int MicroscopeSettings::LineScanCount() const {
  // A quotient that lands a rounding error below a whole number (0.3 / 0.1) still counts its
  // last position; a count beyond 10⁷ is a broken setting, not a scan.
  constexpr double kMostScanPositions = 1e7;
  const double quotient = (scanTo - scanFrom) / scanStep;
  const double count = std::trunc(quotient + 1 + 1e-9 * std::fabs(quotient));
  if (!std::isfinite(count) || count < 1) return 1;
  return static_cast<int>(std::min(count, kMostScanPositions));
}

Simulation::Simulation() {
  // Links, owned lists and results start empty and every value field holds its built-in default
  // through the member initialisers. No file is read: the default presets are the creator's
  // step (ApplyDefaultPresets).
  seed = SeedFromClock(std::time(nullptr));
  SelectModels(*this);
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
