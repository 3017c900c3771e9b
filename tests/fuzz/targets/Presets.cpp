// The five settings presets; the first byte chooses the reader.
#include <sstream>
#include <string>

#include "FuzzTargets.h"
#include "simulation/io/Presets.h"
#include "simulation/record/simul.h"

int FuzzPresets(const std::uint8_t* data, std::size_t size) {
  // An empty input returns at once, since the reader byte would be missing.
  if (size == 0) return 0;
  FuzzScratchFolder();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Simulation s;
  // Modulo 6 maps every byte value to a reader: 0 to 4 reach the named cases, and 5 reaches the
  // sensor reader. For example, byte 11 gives 5.
  switch (data[0] % 6) {
    case 0:
      ReadMicroscopePreset(in, s);
      break;
    case 1:
      ReadDistributionsPreset(in, s, PresetReader::StartUp);
      break;
    case 2:
      ReadDistributionsPreset(in, s, PresetReader::Dialog);
      break;
    case 3:
      ReadPhysicsPreset(in, s);
      break;
    case 4:
      ReadOptionsPreset(in, s);
      break;
    default:
      ReadSensorPreset(in, s);
      break;
  }
  return 0;
}
