/*
 * Checks the binary preset files that hold the settings blocks. Each writer emits a fixed number
 * of bytes, readers restore what was written and fill only the leading fields from a short stream,
 * and the distributions reader maps fields one way for the dialog and another at start-up.
 * Last-used files are written under a Settings folder in the current directory. NewFirstSimulation
 * loads presets from the program directory's Settings folder, sensor block and matrix included,
 * while constructing a plain Simulation reads no file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "models/elastic/ElasticModels.h"
#include "simulation/io/BinaryStream.h"
#include "simulation/io/Presets.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/record/simul.h"

namespace {

namespace fs = std::filesystem;

// Serialises s with any preset writer into a string, so the byte count and contents can be checked
// or fed to a reader.
template <class Writer>
std::string Bytes(Writer write, const Simulation& s) {
  std::ostringstream out;
  write(out, s);
  return out.str();
}

TEST(Presets, LayoutsHaveTheirSizesAndRoundTrip) {
  Simulation s;
  s.tiltDegrees = 15;
  s.electronCount = 12345;
  s.scanTo = 40;
  s.distributionSettings[SurfaceRadiusKind].enabled = 0;
  s.distributionSettings[AngleEnergyKind].numberOfPoints = 45;
  s.maxRangeModel = 2;
  s.totalCrossSectionModel = 3;
  s.retentionSampling = 1;
  s.minimumEnergy = 0.2;
  // The expected sizes are 80, 96, 28 and 24 bytes; any change to a writer's fields changes these.
  EXPECT_EQ(Bytes(WriteMicroscopePreset, s).size(), 80u);
  EXPECT_EQ(Bytes(WriteDistributionsPreset, s).size(), 96u);
  EXPECT_EQ(Bytes(WritePhysicsPreset, s).size(), 28u);
  EXPECT_EQ(Bytes(WriteOptionsPreset, s).size(), 24u);

  Simulation copy;
  std::istringstream micro(Bytes(WriteMicroscopePreset, s));
  ReadMicroscopePreset(micro, copy);
  EXPECT_EQ(copy.tiltDegrees, 15.0);
  EXPECT_EQ(copy.electronCount, 12345);
  EXPECT_EQ(copy.scanTo, 40.0);
  std::istringstream options(Bytes(WriteOptionsPreset, s));
  ReadOptionsPreset(options, copy);
  EXPECT_EQ(copy.retentionSampling, 1);
  EXPECT_EQ(copy.minimumEnergy, 0.2);

  // The dialog applies every field; start-up reads field 3 as dncrEnabled and skips 21 and 22.
  Simulation dialog, startUp;
  std::istringstream forDialog(Bytes(WriteDistributionsPreset, s));
  ReadDistributionsPreset(forDialog, dialog, PresetReader::Dialog);
  EXPECT_EQ(dialog.distributionSettings[SurfaceRadiusKind].enabled, 0);
  EXPECT_EQ(dialog.distributionSettings[AngleEnergyKind].numberOfPoints, 45);
  EXPECT_EQ(dialog.maxRangeModel, 2);
  EXPECT_EQ(dialog.dncrEnabled, 0);
  std::istringstream forStartUp(Bytes(WriteDistributionsPreset, s));
  startUp.dncrEnabled = 1;
  // dncrEnabled is set to 1 first so that the 0 read from the file is visible; the angle-energy
  // point count written as 45 is not applied and keeps the fresh simulation's 91.
  ReadDistributionsPreset(forStartUp, startUp, PresetReader::StartUp);
  EXPECT_EQ(startUp.dncrEnabled, 0);  // the surface-radius check box
  EXPECT_EQ(startUp.distributionSettings[AngleEnergyKind].numberOfPoints, 91);

  // A shorter (older) file fills its leading fields only.
  Simulation partial;
  // Only the first 20 bytes: tilt and electron count fall inside them, while end energy and scan
  // end lie beyond and stay 0.
  std::istringstream shortFile(Bytes(WriteMicroscopePreset, s).substr(0, 20));
  ReadMicroscopePreset(shortFile, partial);
  EXPECT_EQ(partial.tiltDegrees, 15.0);
  EXPECT_EQ(partial.electronCount, 12345);
  EXPECT_EQ(partial.endEnergy, 0.0);
  EXPECT_EQ(partial.scanTo, 0.0);
}

// A settings dialog works on a copy of its one block, which its preset file holds alone, and
// hands the block back whole: nothing of the other blocks changes.
TEST(Presets, ADialogEditsACopyOfItsBlockAndHandsItBack) {
  Simulation s;
  s.minimumEnergy = 0.3;
  s.takeOffAngle = 35.0;
  s.totalCrossSectionModel = 3;
  MicroscopeSettings copy = s.Microscope();
  copy.electronCount = 1234;
  copy.tiltDegrees = 20.0;
  EXPECT_EQ(s.electronCount, 200);  // untouched until OK

  // One stringstream is written and then read from the start, like a saved and reopened preset
  // file.
  std::stringstream file;
  WriteMicroscopePreset(file, copy);
  MicroscopeSettings loaded;
  ReadMicroscopePreset(file, loaded);
  EXPECT_EQ(loaded.electronCount, 1234);
  EXPECT_EQ(loaded.tiltDegrees, 20.0);

  // Microscope() is assigned through, so it refers to the block inside s; only that block changes,
  // and the energy, angle and model fields checked below keep their values.
  s.Microscope() = loaded;
  EXPECT_EQ(s.electronCount, 1234);
  EXPECT_EQ(s.tiltDegrees, 20.0);
  EXPECT_EQ(s.minimumEnergy, 0.3);
  EXPECT_EQ(s.takeOffAngle, 35.0);
  EXPECT_EQ(s.totalCrossSectionModel, 3);

  SimulationOptions options = s.Options();
  options.trajectoryRetention = 1;
  s.Options() = options;
  EXPECT_EQ(s.trajectoryRetention, 1);
  EXPECT_EQ(s.electronCount, 1234);
}

TEST(Presets, LastUsedFilesKeepEachDialogsValues) {
  // The folder name carries the process id, so concurrent runs do not share files.
  const fs::path folder =
      fs::temp_directory_path() / ("quorel-lastused-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  // The last-used files are located relative to the current directory, so the test switches into
  // the temporary folder and switches back at the end.
  fs::current_path(folder);
  Simulation confirmed;
  confirmed.electronCount = 4321;
  confirmed.backupMinutes = 9;
  Simulation fresh;
  // Returns false when no last-used file exists yet.
  EXPECT_FALSE(ReadLastUsed(SettingsDialog::Microscope, fresh));  // none written yet
  ASSERT_TRUE(WriteLastUsed(SettingsDialog::Microscope, confirmed));
  ASSERT_TRUE(WriteLastUsed(SettingsDialog::Options, confirmed));
  EXPECT_TRUE(fs::exists(folder / "Settings" / "mic"));
  // The options file has the 24 bytes of the options preset.
  EXPECT_EQ(fs::file_size(folder / "Settings" / "opt"), 24u);
  ASSERT_TRUE(ReadLastUsed(SettingsDialog::Microscope, fresh));
  ASSERT_TRUE(ReadLastUsed(SettingsDialog::Options, fresh));
  EXPECT_EQ(fresh.electronCount, 4321);
  EXPECT_EQ(fresh.backupMinutes, 9);
  fs::current_path(previous);
  fs::remove_all(folder);
}

class DefaultPresetsTest : public ::testing::Test {
 protected:
  // Points preset lookup at a fresh temporary folder; TearDown clears it so that later tests read
  // no presets from there.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quorel-presets-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Settings");
    SetProgramDirectory(folder_);
  }
  void TearDown() override {
    SetProgramDirectory({});
    fs::remove_all(folder_);
  }
  std::ofstream Preset(const char* name) {
    return std::ofstream(folder_ / "Settings" / name, std::ios::binary);
  }
  fs::path folder_;
};

TEST_F(DefaultPresetsTest, ANewDocumentTakesThePresetsAndAPlainSimulationDoesNot) {
  Simulation source;
  source.electronCount = 777;
  source.totalCrossSectionModel = source.partialCrossSectionModel = 3;
  source.retentionSampling = 1;
  source.distributionSettings[SurfaceRadiusKind].enabled = 0;
  {
    // Each writer gets its own scope so the stream is closed, and its bytes flushed, before
    // NewFirstSimulation reads the files.
    auto out = Preset(MICROSCOPE_PRESET);
    WriteMicroscopePreset(out, source);
  }
  {
    auto out = Preset(PHYSICS_PRESET);
    WritePhysicsPreset(out, source);
  }
  {
    auto out = Preset(OPTIONS_PRESET);
    WriteOptionsPreset(out, source);
  }
  {
    auto out = Preset(DISTRIBUTIONS_PRESET);
    WriteDistributionsPreset(out, source);
  }
  {
    auto out = Preset(SENSOR_PRESET);
    // Sensor block written field by field: a double (read back as workingDistance), a byte
    // (useSensor), two doubles, a matrix flag, then SENSOR_MATRIX_SIDE squared doubles with entry
    // 5 set to 3.0.
    BinaryWriter w(out);
    w.F64(12.0);
    w.Byte(1);
    w.F64(0.5);
    w.F64(0.25);
    w.Byte(1);
    for (int i = 0; i < SENSOR_MATRIX_SIDE * SENSOR_MATRIX_SIDE; ++i) w.F64(i == 5 ? 3.0 : 0.0);
  }
  const Simulation plain;  // construction reads no file
  EXPECT_NE(plain.electronCount, 777);
  EXPECT_EQ(plain.totalCrossSectionModel, 0);
  EXPECT_EQ(plain.sensorMatrix, nullptr);

  const auto first = NewFirstSimulation();
  const Simulation& s = *first;
  EXPECT_EQ(s.electronCount, 777);
  EXPECT_EQ(s.totalCrossSectionModel, 3);
  EXPECT_EQ(s.totalCrossSectionFn, &RutherfordMurataTotal);  // models installed afterwards
  EXPECT_EQ(s.retentionSampling, 1);
  EXPECT_EQ(s.dncrEnabled, 0);
  EXPECT_EQ(s.workingDistance, 12.0);
  EXPECT_EQ(s.useSensor, 1);
  EXPECT_EQ(s.sensorMatrixLoaded, 1);
  ASSERT_NE(s.sensorMatrix, nullptr);
  EXPECT_EQ(s.sensorMatrix[5], 3.0);
}

TEST_F(DefaultPresetsTest, ASensorWithoutMatrixStoresAZeroMatrix) {
  {
    auto out = Preset(SENSOR_PRESET);
    BinaryWriter w(out);
    w.F64(10.0);
    w.Byte(1);
    w.F64(1.0);
    w.F64(1.0);
    // Matrix flag 0 with no matrix values after it, so the loaded simulation has no matrix.
    w.Byte(0);
  }
  const auto first = NewFirstSimulation();
  Simulation& s = *first;
  EXPECT_EQ(s.useSensor, 1);
  EXPECT_EQ(s.sensorMatrix, nullptr);
  s.saveTrajectories = s.saveDistributions = 0;
  std::stringstream file;
  s.Write(file);
  // Clears the program directory so copy is built from the written file alone.
  SetProgramDirectory({});  // read without presets
  Simulation copy;
  // read must return 0; the matrix then exists, so a sensor without a matrix is written as a
  // zero-filled one.
  ASSERT_EQ(copy.read(file), 0);
  EXPECT_EQ(copy.useSensor, 1);
  ASSERT_NE(copy.sensorMatrix, nullptr);
  EXPECT_EQ(copy.sensorMatrix[100], 0.0);
}

}  // namespace
