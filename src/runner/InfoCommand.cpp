#include "runner/InfoCommand.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "results/TextExport.h"
#include "simulation/DocumentCore.h"
#include "simulation/DocumentFile.h"

namespace {

// A minimal JSON writer: objects and arrays of numbers, integers and texts.
class Json {
 public:
  void Open(char bracket) {
    Separate();
    text_ += bracket;
    first_ = true;
  }
  void Close(char bracket) {
    text_ += bracket;
    first_ = false;
  }
  void Key(const std::string& key) {
    Separate();
    Quote(key);
    text_ += ':';
    first_ = true;  // the value follows without a comma
  }
  void Number(double value) {
    Separate();
    if (!std::isfinite(value)) {
      text_ += "null";
      return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    text_ += buffer;
  }
  void Text(const std::string& value) {
    Separate();
    Quote(value);
  }
  template <class T>
  void Field(const std::string& key, const T& value) {
    Key(key);
    if constexpr (std::is_convertible_v<T, std::string>) {
      Text(value);
    } else {
      Number(static_cast<double>(value));
    }
  }
  template <class Array>
  void NumberArray(const std::string& key, const Array& values) {
    Key(key);
    Open('[');
    for (const auto& value : values) Number(static_cast<double>(value));
    Close(']');
  }
  const std::string& Result() const { return text_; }

 private:
  void Separate() {
    if (!first_) text_ += ',';
    first_ = false;
  }
  void Quote(const std::string& value) {
    text_ += '"';
    for (unsigned char c : value) {
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += static_cast<char>(c);
      } else if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        text_ += escape;
      } else if (c >= 0x80) {
        // Texts are stored as Windows-1252 bytes; the ones we write (0xB2 "²") are Latin-1.
        text_ += static_cast<char>(0xC0 | (c >> 6));
        text_ += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text_ += static_cast<char>(c);
      }
    }
    text_ += '"';
  }
  std::string text_;
  bool first_ = true;
};

void Settings(Json& j, const Simulation& s) {
  j.Key("settings");
  j.Open('{');
  j.Field("status", std::string(1, s.status));
  j.Field("startEnergy", s.startEnergy);
  j.Field("endEnergy", s.endEnergy);
  j.Field("energyStep", s.energyStep);
  j.Field("multipleEnergies", s.multipleEnergies);
  j.Field("electronCount", s.electronCount);
  j.Field("tiltDegrees", s.tiltDegrees);
  j.Field("beamRadius", s.beamRadius);
  j.Field("lineScan", s.lineScan);
  j.Field("scanFrom", s.scanFrom);
  j.Field("scanTo", s.scanTo);
  j.Field("scanStep", s.scanStep);
  j.Field("minimumEnergy", s.minimumEnergy);
  j.Field("sampleKind", s.sampleKind);
  j.Field("sampleBottom", s.sampleBottom);
  j.Field("lateralLimit", s.lateralLimit);
  j.Field("randomGenerator", s.randomGenerator);
  j.Field("energyLossModel", s.energyLossModel);
  j.Field("totalCrossSectionModel", s.totalCrossSectionModel);
  j.Field("partialCrossSectionModel", s.partialCrossSectionModel);
  j.Field("directionCosineModel", s.directionCosineModel);
  j.Field("ionisationCrossSectionModel", s.ionisationCrossSectionModel);
  j.Field("ionisationPotentialModel", s.ionisationPotentialModel);
  j.Field("generateXRay", s.generateXRay);
  j.Field("takeOffAngle", s.takeOffAngle);
  j.Field("deposEnabled", s.deposEnabled);
  j.Field("trajectoryRetention", s.trajectoryRetention);
  j.Field("displayedTrajectories", s.displayedTrajectories);
  j.Field("conservePointData", s.conservePointData);
  j.Field("seed", s.seed);
  j.Close('}');
}

void Regions(Json& j, const Simulation& s) {
  j.Key("regions");
  j.Open('[');
  for (const Region& region : s.regions) {
    j.Open('{');
    j.Field("name", region.name);
    j.Field("status", region.status);
    j.Field("density", region.density);
    j.Field("lowerBound", region.lowerBound);
    j.Field("upperBound", region.upperBound);
    j.Field("savedBound", region.savedBound);
    j.Field("colour", region.colour);
    j.Key("elements");
    j.Open('[');
    for (const Element_Info& e : region.elements) {
      j.Open('{');
      j.Field("symbol", std::string(e.symbol.data()));
      j.Field("z", e.z);
      j.Field("atomicWeight", e.atomicWeight);
      j.Field("density", e.density);
      j.Field("weightFraction", e.weightFraction);
      j.Field("atomicFraction", e.atomicFraction);
      j.Field("atomCount", e.atomCount);
      j.Field("ionisationPotential", e.ionisationPotential);
      j.NumberArray("lineEnergy", e.lineEnergy);
      j.NumberArray("edgeEnergy", e.edgeEnergy);
      j.Close('}');
    }
    j.Close(']');
    j.Close('}');
  }
  j.Close(']');
}

void Points(Json& j, DocumentCore& document) {
  j.Key("points");
  j.Open('[');
  for (Simulation* p = document.First().next; p; p = p->next) {
    j.Open('{');
    j.Field("energy_keV", p->beamEnergy);
    j.Field("beam_x_nm", p->beamX);
    j.Field("electrons", p->electronsSimulated);
    j.Field("backscatter_coefficient", p->backscatterCoefficient);
    j.Key("elements");
    j.Open('[');
    for (const Region& region : p->regions) {
      for (const Element_Info& e : region.elements) {
        j.Open('{');
        j.Field("symbol", std::string(e.symbol.data()));
        j.Field("region", region.name);
        j.NumberArray("generated", e.generatedIntensity);
        j.NumberArray("emitted", e.emittedIntensity);
        j.Close('}');
      }
    }
    j.Close(']');
    // An element in several regions: its totals over all of them, as the exports give them.
    j.Key("xray_by_symbol");
    j.Open('[');
    for (const XRayTotals& totals : XRayTotalsBySymbol(*p)) {
      j.Open('{');
      j.Field("symbol", totals.symbol);
      j.NumberArray("generated", totals.generated);
      j.NumberArray("emitted", totals.emitted);
      j.Close('}');
    }
    j.Close(']');
    j.Close('}');
  }
  j.Close(']');
}

void PrintText(DocumentCore& document) {
  const Simulation& f = document.First();
  std::printf("File: %s\n", document.path.c_str());
  std::printf("Status: %c\n", f.status);
  std::printf("Beam: %g keV", f.startEnergy);
  if (f.multipleEnergies) std::printf(" to %g keV in steps of %g keV", f.endEnergy, f.energyStep);
  std::printf(", %d electrons per point, tilt %g deg, radius %g nm\n", f.electronCount,
              f.tiltDegrees, f.beamRadius);
  if (f.lineScan)
    std::printf("Line scan: x = %g to %g nm, step %g nm\n", f.scanFrom, f.scanTo, f.scanStep);
  std::printf("Sample (%s):\n", f.sampleKind == 1 ? "grain boundary" : "multi-layer");
  for (const Region& region : f.regions) {
    std::printf("  %s: %g to %g nm, %g g/cm3,", region.name.c_str(), region.lowerBound,
                region.upperBound, region.density);
    for (const Element_Info& e : region.elements) {
      std::printf(" %s %.4f", e.symbol.data(), e.weightFraction);
    }
    std::printf("\n");
  }
  int index = 0;
  for (Simulation* p = document.First().next; p; p = p->next, ++index) {
    std::printf("Point %d: %g keV, x %g nm, %d electrons, backscattering coefficient %.6f\n", index,
                p->beamEnergy, p->beamX, p->electronsSimulated, p->backscatterCoefficient);
    // By element, summed over the regions that hold it.
    for (const XRayTotals& e : XRayTotalsBySymbol(*p)) {
      if (e.generated[0] == 0 && e.generated[1] == 0 && e.generated[2] == 0) continue;
      std::printf("  %s generated K %g LIII %g MV %g, emitted K %g LIII %g MV %g\n",
                  e.symbol.c_str(), e.generated[0], e.generated[1], e.generated[2], e.emitted[0],
                  e.emitted[1], e.emitted[2]);
    }
  }
}

}  // namespace

int InfoCommand(int argc, char** argv) {
  std::string file;
  bool json = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
      std::fprintf(stderr, "rozudorod-run: info takes one FILE and --json, not %s\n", arg.c_str());
      return 2;
    } else {
      file = arg;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "rozudorod-run: info needs a FILE\n");
    return 2;
  }
  DocumentCore document;
  LoadReport report;
  const int code = LoadDocumentFile(
      file, document,
      [&](const std::string& t, const std::string& c) {
        std::fprintf(stderr, "rozudorod-run: %s: %s: %s\n", file.c_str(), c.c_str(), t.c_str());
      },
      &report);
  if (code != 0) {
    std::fprintf(stderr, "rozudorod-run: %s: %s\n", file.c_str(),
                 code < 0 ? "cannot open the file" : "not a readable simulation file");
    return 1;
  }
  // A damaged file shows what could be read, and says that it is damaged, and fails.
  if (!json) {
    PrintText(document);
  } else {
    Json j;
    j.Open('{');
    j.Field("file", file);
    if (report.Damaged()) j.Field("damaged", report.Describe());
    Settings(j, document.First());
    Regions(j, document.First());
    Points(j, document);
    j.Close('}');
    std::printf("%s\n", j.Result().c_str());
  }
  if (report.Damaged()) {
    std::fprintf(stderr, "rozudorod-run: %s: %s\n", file.c_str(), report.Describe().c_str());
    return 1;
  }
  return 0;
}
