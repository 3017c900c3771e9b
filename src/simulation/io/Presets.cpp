/*
 * Reads and writes the fixed binary layouts of the settings presets, one reader and one writer per
 * settings block, field by field through BinaryReader and BinaryWriter. ReadFields lets a short
 * file fill only its leading fields. ReadPreset and WritePreset dispatch on the dialog, and the
 * last-used files are saved through WriteFileAtomically. ApplyDefaultPresets reads whichever
 * default presets exist beside the executable into a Simulation and then selects models from the
 * codes read. NewFirstSimulation applies them to a freshly constructed Simulation.
 */
#include "simulation/io/Presets.h"

#include <filesystem>
#include <fstream>

#include "boost_logging/Logging.h"
#include "models/SelectModels.h"
#include "simulation/io/BinaryStream.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/io/SafeFile.h"
#include "simulation/quorel_error.h"
#include "simulation/record/simul.h"

namespace {

// Runs the field reads of one preset; a file that ends early stops them there.
template <class Fields>
void ReadFields(std::istream& in, Fields&& fields) {
  // A read past the end of the data arrives as quorel_error, caught below, so fields already read
  // keep their new values and later ones keep their old ones.
  BinaryReader r(in);
  try {
    fields(r);
  } catch (const quorel_error&) {
    // Shorter than the layout: the remaining fields keep their values.
  }
}

}  // namespace

// The order of these reads is the file layout and must match WriteMicroscopePreset exactly; here
// scanFrom precedes scanTo, the reverse of the .sim record's MICROSETUP block.
void ReadMicroscopePreset(std::istream& in, MicroscopeSettings& s) {
  ReadFields(in, [&](BinaryReader& r) {
    s.tiltDegrees = r.F64();
    s.beamRadius = r.F64();
    s.electronCount = r.I32();
    s.endEnergy = r.F64();
    s.startEnergy = r.F64();
    s.energyStep = r.F64();
    s.lineScan = r.I32();
    s.scanFrom = r.F64();
    s.scanTo = r.F64();
    s.scanStep = r.F64();
    s.multipleEnergies = r.I32();
    s.conservePointData = r.I32();
  });
}

void WriteMicroscopePreset(std::ostream& out, const MicroscopeSettings& s) {
  BinaryWriter w(out);
  w.F64(s.tiltDegrees);
  w.F64(s.beamRadius);
  w.I32(s.electronCount);
  w.F64(s.endEnergy);
  w.F64(s.startEnergy);
  w.F64(s.energyStep);
  w.I32(s.lineScan);
  w.F64(s.scanFrom);
  w.F64(s.scanTo);
  w.F64(s.scanStep);
  w.I32(s.multipleEnergies);
  w.I32(s.conservePointData);
}

// The start-up and dialog readings differ only in what field 3 sets and in the last two fields.
// The writer always stores the surface-radius flag as both field 3 and field 4.
void ReadDistributionsPreset(std::istream& in, DistributionSelection& s, PresetReader reader) {
  auto& d = s.distributionSettings;
  ReadFields(in, [&](BinaryReader& r) {
    d[BackscatteredEnergyKind].enabled = r.I32();
    d[TransmittedEnergyKind].enabled = r.I32();
    const std::int32_t third = r.I32();
    if (reader == PresetReader::StartUp) {
      s.dncrEnabled = third;
    } else {
      d[SurfaceRadiusKind].enabled = third;
    }
    d[SurfaceRadiusKind].enabled = r.I32();
    d[MaxDepthKind].enabled = r.I32();
    d[BackscatteredEnergyKind].numberOfPoints = r.I32();
    d[TransmittedEnergyKind].numberOfPoints = r.I32();
    d[SurfaceRadiusKind].numberOfPoints = r.I32();
    d[MaxDepthKind].numberOfPoints = r.I32();
    s.generateXRay = r.I32();
    s.xrayDepthDivisions = r.I32();
    s.deposEnabled = r.I32();
    // One I32 per deposition axis, the same count the writer loops over.
    for (int& divisions : s.deposDivisions) divisions = r.I32();
    r.F64();  // reserved
    s.maxRangeModel = r.I32();
    s.rangeFactor = r.F64();
    d[BackscatteredAngleKind].enabled = r.I32();
    d[BackscatteredAngleKind].numberOfPoints = r.I32();
    // Start-up returns before the angle-versus-energy fields, which then keep their current
    // values.
    if (reader == PresetReader::StartUp) return;
    // For this kind numberOfPoints precedes enabled, unlike the backscattered-angle pair above;
    // the writer keeps the same order.
    d[AngleEnergyKind].numberOfPoints = r.I32();
    d[AngleEnergyKind].enabled = r.I32();
  });
}

void WriteDistributionsPreset(std::ostream& out, const DistributionSelection& s) {
  const auto& d = s.distributionSettings;
  BinaryWriter w(out);
  w.I32(d[BackscatteredEnergyKind].enabled);
  w.I32(d[TransmittedEnergyKind].enabled);
  w.I32(d[SurfaceRadiusKind].enabled);
  w.I32(d[SurfaceRadiusKind].enabled);
  w.I32(d[MaxDepthKind].enabled);
  w.I32(d[BackscatteredEnergyKind].numberOfPoints);
  w.I32(d[TransmittedEnergyKind].numberOfPoints);
  w.I32(d[SurfaceRadiusKind].numberOfPoints);
  w.I32(d[MaxDepthKind].numberOfPoints);
  w.I32(s.generateXRay);
  w.I32(s.xrayDepthDivisions);
  w.I32(s.deposEnabled);
  for (int divisions : s.deposDivisions) w.I32(divisions);
  w.F64(0.0);  // reserved
  w.I32(s.maxRangeModel);
  w.F64(s.rangeFactor);
  w.I32(d[BackscatteredAngleKind].enabled);
  w.I32(d[BackscatteredAngleKind].numberOfPoints);
  w.I32(d[AngleEnergyKind].numberOfPoints);
  w.I32(d[AngleEnergyKind].enabled);
}

// These seven codes in this order are the layout; the order differs from the PHYSMODELS block of a
// .sim record, so the two layouts are not interchangeable.
void ReadPhysicsPreset(std::istream& in, ScatteringModels& s) {
  ReadFields(in, [&](BinaryReader& r) {
    s.energyLossModel = r.I32();
    s.ionisationPotentialModel = r.I32();
    s.directionCosineModel = r.I32();
    s.randomGenerator = r.I32();
    s.partialCrossSectionModel = r.I32();
    s.totalCrossSectionModel = r.I32();
    s.ionisationCrossSectionModel = r.I32();
  });
}

void WritePhysicsPreset(std::ostream& out, const ScatteringModels& s) {
  BinaryWriter w(out);
  for (int code :
       {s.energyLossModel, s.ionisationPotentialModel, s.directionCosineModel, s.randomGenerator,
        s.partialCrossSectionModel, s.totalCrossSectionModel, s.ionisationCrossSectionModel}) {
    w.I32(code);
  }
}

void ReadOptionsPreset(std::istream& in, SimulationOptions& s) {
  ReadFields(in, [&](BinaryReader& r) {
    s.backupMinutes = r.I32();
    s.displayedTrajectories = r.I32();
    s.minimumEnergy = r.F64();
    s.trajectoryRetention = r.I32();
    s.retentionSampling = r.I32();
  });
}

void WriteOptionsPreset(std::ostream& out, const SimulationOptions& s) {
  BinaryWriter w(out);
  w.I32(s.backupMinutes);
  w.I32(s.displayedTrajectories);
  w.F64(s.minimumEnergy);
  w.I32(s.trajectoryRetention);
  w.I32(s.retentionSampling);
}

// Returns true unless a matrix was announced and could not be allocated. A matrix is read only
// when the sensor is on, no matrix exists yet and the announcement byte is non-zero; otherwise
// that byte is the last field read.
bool ReadSensorPreset(std::istream& in, Simulation& s) {
  bool allocated = true;
  ReadFields(in, [&](BinaryReader& r) {
    s.workingDistance = r.F64();
    s.useSensor = r.Byte();
    s.divisionSizeX = r.F64();
    s.divisionSizeY = r.F64();
    const std::uint8_t matrixFollows = r.Byte();
    if (!s.useSensor || s.sensorMatrix || !matrixFollows) return;
    if (!s.AllocateSensorMatrix()) {
      allocated = false;
      s.sensorMatrixLoaded = 0;
      return;
    }
    s.sensorMatrixLoaded = 1;
    // SENSOR_MATRIX_SIDE squared doubles; a file ending partway leaves the remaining cells as
    // allocated, with sensorMatrixLoaded already 1.
    for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) s.sensorMatrix[i] = r.F64();
  });
  return allocated;
}

// The paths are relative, so they resolve against the current folder, not ProgramDirectory. Any
// dialog besides the first three maps to the options file.
std::string LastUsedPath(SettingsDialog dialog) {
  switch (dialog) {
    case SettingsDialog::Microscope:
      return "Settings/mic";
    case SettingsDialog::Distributions:
      return "Settings/dist";
    case SettingsDialog::PhysicsModel:
      return "Settings/mod";
    default:
      return "Settings/opt";
  }
}

// The Simulation is passed where each block type is expected, so each writer sees only its own
// block's fields.
void WritePreset(SettingsDialog dialog, std::ostream& out, const Simulation& values) {
  switch (dialog) {
    case SettingsDialog::Microscope:
      WriteMicroscopePreset(out, values);
      break;
    case SettingsDialog::Distributions:
      WriteDistributionsPreset(out, values);
      break;
    case SettingsDialog::PhysicsModel:
      WritePhysicsPreset(out, values);
      break;
    case SettingsDialog::Options:
      WriteOptionsPreset(out, values);
      break;
  }
}

// The distributions block is read the dialog way, applying every field.
void ReadPreset(SettingsDialog dialog, std::istream& in, Simulation& values) {
  switch (dialog) {
    case SettingsDialog::Microscope:
      ReadMicroscopePreset(in, values);
      break;
    case SettingsDialog::Distributions:
      ReadDistributionsPreset(in, values, PresetReader::Dialog);
      break;
    case SettingsDialog::PhysicsModel:
      ReadPhysicsPreset(in, values);
      break;
    case SettingsDialog::Options:
      ReadOptionsPreset(in, values);
      break;
  }
}

// The folder is created first and a failure ignored; if it still does not exist,
// WriteFileAtomically cannot create its temporary file and returns false.
bool WriteLastUsed(SettingsDialog dialog, const Simulation& values) {
  const std::string path = LastUsedPath(dialog);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  return WriteFileAtomically(path, [&](std::ostream& out) { WritePreset(dialog, out, values); });
}

// False only when the file cannot be opened; a short file still returns true with only its leading
// fields applied.
bool ReadLastUsed(SettingsDialog dialog, Simulation& values) {
  std::ifstream in(LastUsedPath(dialog), std::ios::binary);
  if (!in) return false;
  ReadPreset(dialog, in, values);
  return true;
}

// Each stream is opened in its if's initialiser, so a missing file skips that block and the stream
// closes when its branch ends.
void ApplyDefaultPresets(Simulation& s) {
  // A missing preset is skipped: its fields keep the values they had.
  const std::filesystem::path folder = ProgramDirectory() / "Settings";
  if (std::ifstream in{folder / MICROSCOPE_PRESET, std::ios::binary}) ReadMicroscopePreset(in, s);
  if (std::ifstream in{folder / DISTRIBUTIONS_PRESET, std::ios::binary}) {
    ReadDistributionsPreset(in, s, PresetReader::StartUp);
  }
  if (std::ifstream in{folder / PHYSICS_PRESET, std::ios::binary}) ReadPhysicsPreset(in, s);
  if (std::ifstream in{folder / OPTIONS_PRESET, std::ios::binary}) ReadOptionsPreset(in, s);
  if (std::ifstream in{folder / SENSOR_PRESET, std::ios::binary}) {
    if (!ReadSensorPreset(in, s)) {
      QUOREL_LOG(error) << "Not enough memory to create the sensor's matrix";
    }
  }
  // Runs even when no physics preset was found, so the built-in codes still select their models.
  SelectModels(s);
}

std::unique_ptr<Simulation> NewFirstSimulation() {
  auto first = std::make_unique<Simulation>();
  ApplyDefaultPresets(*first);
  return first;
}
