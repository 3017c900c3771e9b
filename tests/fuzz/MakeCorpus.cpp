// Writes the seed corpus of the fuzz targets with our own writers: settings and result files
// with every block, a grain-boundary series, a backup, older record versions, every preset, the
// shipped tables, formulas and a composition library.
//
//   quorel_fuzz_corpus tests/fuzz/corpus
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "models/CompositionLibrary.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/Presets.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/QuickRun.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the unopened stream yields an empty range.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, so each target's corpus folder appears on its first write. It
// replaces any earlier file and prints the path and size as a progress line.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
}

// A small sample with every collector on and few cells, so that the seeds stay small.
std::unique_ptr<Simulation> Everything(const std::vector<SampleLayer>& layers, int kind,
                                       bool sensor) {
  // A fixed seed gives the same settings, and so the same seed bytes, on each corpus build.
  QuickRunSettings settings;
  settings.seed = 3;
  auto s = BuildLayeredSimulation(layers, settings);
  // Only the grain-boundary kind is laid out again. A multilayer sample keeps the layers as built.
  if (kind == GrainBoundary) LayOut(*s, {200, 200}, GrainBoundary, true, 0);
  s->electronCount = 12;
  s->startEnergy = 5.0;
  s->generateXRay = 1;
  s->xrayDepthDivisions = 8;
  s->deposEnabled = 1;
  s->deposDivisions = {3, 2, 3};
  s->dncrEnabled = 1;
  if (sensor) {  // the sensor matrix alone is 80 KB: one seed carries it
    s->useSensor = 1;
    s->AllocateSensorMatrix();
  }
  // Every distribution is switched on with only six points, so each stored histogram stays short.
  for (DistributionSettings& d : s->distributionSettings) {
    d.enabled = 1;
    d.numberOfPoints = 6;
  }
  s->trajectoryRetention = 1;
  // A single step of 20 across -10..10 keeps the line scan to its two end points.
  s->lineScan = 1;
  s->scanFrom = -10;
  s->scanTo = 10;
  s->scanStep = 20;
  return s;
}

// Runs the series to its end with an observer that shows nothing. The loop calls OnTimer until the
// driver reports no active timer. It then saves the result file, plus a backup only when `backup`
// is not empty.
void RunAndSave(std::unique_ptr<Simulation> first, const fs::path& quo, const fs::path& backup) {
  DocumentCore document(std::move(first));
  RunObserver host;  // shows nothing
  RunDriver driver(document, host);
  driver.Run();
  while (driver.TimerActive()) driver.OnTimer();
  // The save flags are taken from the target path, so they are set on the first Simulation before
  // the file is written.
  SetSaveFlagsForPath(document.First(), quo.string());
  SaveDocumentFile(document, quo.string());
  if (!backup.empty()) WriteBackupFile(document, backup.string());
}

}  // namespace

// Exits with 2 unless exactly one output folder is given. Each file is first saved into a wiped
// temporary work folder, then copied under a fixed name into the target folder of OUTDIR.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorel_fuzz_corpus OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path work = fs::temp_directory_path() / "quorel-corpus";
  fs::remove_all(work);
  fs::create_directories(work);

  // Simulation files.
  const fs::path sim = out / "simulation_file";
  // Two passes. With the sensor matrix, the bytes go only to settings-sensor.sim. Without it, they
  // go to settings.sim and also serve as the base of the older-release variants.
  for (const bool sensor : {true, false}) {
    DocumentCore settings(
        Everything({{"Gold", "Au", 0, 20}, {"Silicon", "Si", 0, 100}}, MultiLayer, sensor));
    SetSaveFlagsForPath(settings.First(), (work / "s.sim").string());
    SaveDocumentFile(settings, (work / "s.sim").string());
    const std::string bytes = ReadAll(work / "s.sim");
    if (sensor) {
      Write(sim / "settings-sensor.sim", bytes);
      continue;
    }
    Write(sim / "settings.sim", bytes);
    // Older records: the same bytes under earlier release numbers (the version follows the
    // 26-byte header and the 16-byte tag).
    for (std::int32_t release : {2040601, 21, 20}) {
      std::string old = bytes;
      // Overwrites the four bytes at offset 42 (26 + 16) with the release number in the host's
      // byte order.
      std::memcpy(&old[26 + 16], &release, 4);
      Write(sim / ("settings-" + std::to_string(release) + ".sim"), old);
    }
  }
  // A two-layer run saved with its backup, then a copper/alumina grain-boundary run whose empty
  // backup path skips the backup.
  RunAndSave(Everything({{"Gold", "Au", 0, 20}, {"Silicon", "Si", 0, 100}}, MultiLayer, false),
             work / "r.quo", work / "r.quo.bak");
  Write(sim / "layers.quo", ReadAll(work / "r.quo"));
  Write(sim / "layers.quo.bak", ReadAll(work / "r.quo.bak"));
  RunAndSave(
      Everything({{"Copper", "Cu", 0, 200}, {"Alumina", "Al2O3", 0, 200}}, GrainBoundary, false),
      work / "g.quo", {});
  Write(sim / "grains.quo", ReadAll(work / "g.quo"));

  // Presets: the first byte chooses the reader.
  const Simulation defaults;
  // Each preset seed is the reader byte followed by the preset's own text. FuzzPresets takes the
  // first byte modulo 6, so 0 to 4 reach the five writers' readers.
  const auto preset = [&](int reader, const auto& write, const char* name) {
    std::ostringstream bytes;
    bytes.put(static_cast<char>(reader));
    write(bytes);
    Write(out / "presets" / name, bytes.str());
  };
  preset(
      0, [&](std::ostream& o) { WriteMicroscopePreset(o, defaults); }, "microscope");
  preset(
      1, [&](std::ostream& o) { WriteDistributionsPreset(o, defaults); }, "distributions-startup");
  preset(
      2, [&](std::ostream& o) { WriteDistributionsPreset(o, defaults); }, "distributions-dialog");
  preset(
      3, [&](std::ostream& o) { WritePhysicsPreset(o, defaults); }, "physics");
  preset(
      4, [&](std::ostream& o) { WriteOptionsPreset(o, defaults); }, "options");
  {
    // Byte 5 with nothing after it sends an empty stream to the sensor reader.
    std::ostringstream bytes;
    bytes.put(5);
    Write(out / "presets" / "sensor-empty", bytes.str());
  }

  // Tables from the program's data folder.
  const fs::path data = ProgramDirectory() / "INT";
  // Each pair of shipped tables is joined with the "\n----\n" line that SplitInput cuts at. A
  // table missing from the data folder leaves its part empty.
  for (const char* stem : {"rcc", "rau"}) {
    Write(out / "cross_sections" / stem, ReadAll(data / (std::string(stem) + ".tot")) + "\n----\n" +
                                             ReadAll(data / (std::string(stem) + ".r")));
  }
  Write(out / "absorption_tables" / "shipped",
        ReadAll(data / "kcoeff.prn") + "\n----\n" + ReadAll(data / "lcoeff.prn"));
  // A table with too few columns, to exercise the readers' short-input paths.
  Write(out / "absorption_tables" / "short", "1 2 3 4 5 6 7\n----\n1 2 3 4 5 6 7 8 9 10\n");

  // Formulas and a library.
  for (const char* formula : {"SiO2", "Al2O3", "FeFe", "Xx", "Ca5(PO4)3F", "H2O", "U3O8"}) {
    // The formulas include a repeated element ("FeFe") and a symbol that is not an element ("Xx").
    Write(out / "formula" / formula, formula);
  }
  std::ostringstream library;
  // The first line is the name that FuzzCompositionLibrary looks up; the two records after it form
  // the library.
  library << "Silica\n";
  WriteLibraryComposition(library, {"Copper", "Cu", 8.96, {{"Cu", 1, 1}}});
  WriteLibraryComposition(
      library, {"Silica", "SiO2", 2.2, {{"Si", 0.467435, 0.333333}, {"O", 0.532565, 0.666667}}});
  Write(out / "composition_library" / "two-records", library.str());
  // The work folder is removed once every seed has been copied out.
  fs::remove_all(work);
  return 0;
}
