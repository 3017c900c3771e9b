#include "runner/ExportCommand.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "results/TextExport.h"
#include "simulation/DocumentCore.h"
#include "simulation/DocumentFile.h"
#include "simulation/SafeFile.h"

namespace {

const Distribution* FindHistogram(const Simulation& s, const std::string& title) {
  for (const auto* h :
       {&s.maxDepthHistogram, &s.maxDepthBackscatteredHistogram, &s.backscatteredEnergyHistogram,
        &s.transmittedEnergyHistogram, &s.surfaceRadiusHistogram, &s.surfaceRadiusEnergyHistogram,
        &s.backscatteredAngleHistogram, &s.sensorBackscatteredAngleHistogram,
        &s.angleEnergyHistogram, &s.sensorAngleEnergyHistogram}) {
    if (*h && (*h)->title == title) return h->get();
  }
  return nullptr;
}

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "rozudorod-run: %s\n", message.c_str());
  return code;
}

}  // namespace

int ExportCommand(int argc, char** argv) {
  std::string file, what, output;
  long point = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--point" || arg == "--out") {
      if (i + 1 >= argc) return Fail(arg + " needs a value", 2);
      const std::string value = argv[++i];
      if (arg == "--out") {
        output = value;
        continue;
      }
      char* end = nullptr;
      point = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || point < 0) {
        return Fail("--point needs a point number from 0, not \"" + value + "\"", 2);
      }
    } else if (arg.rfind("--", 0) == 0) {
      return Fail("unknown option " + arg, 2);
    } else if (file.empty()) {
      file = arg;
    } else if (what.empty()) {
      what = arg;
    } else {
      return Fail("export takes FILE --point I WHAT --out PATH", 2);
    }
  }
  if (file.empty() || what.empty() || output.empty() || point < 0) {
    return Fail("export takes FILE --point I WHAT --out PATH", 2);
  }
  DocumentCore document;
  LoadReport report;
  if (LoadDocumentFile(file, document, {}, &report) != 0)
    return Fail(file + ": not a readable simulation file", 1);
  Simulation* s = document.First().next;
  for (long i = 0; s && i < point; ++i) s = s->next;
  if (!s) {
    if (report.Damaged()) {
      return Fail(file + ": " + report.Describe() + "; there is no point " + std::to_string(point) +
                      " among them",
                  1);
    }
    return Fail(file + " has " + std::to_string(document.PointCount()) +
                    " points; there is no point " + std::to_string(point),
                1);
  }
  // A point read whole from a damaged file is exported, with a warning about the rest.
  if (report.Damaged())
    std::fprintf(stderr, "rozudorod-run: %s: %s\n", file.c_str(), report.Describe().c_str());

  std::ostringstream text;
  if (what.rfind("histogram:", 0) == 0) {
    const std::string title = what.substr(10);
    const Distribution* histogram = FindHistogram(*s, title);
    if (!histogram)
      return Fail("point " + std::to_string(point) + " holds no histogram \"" + title + "\"", 1);
    Distribution copy = *histogram;
    copy.WriteText(text);
  } else if (what == "be-by-position") {
    if (s->beByPosition.empty()) {
      return Fail("point " + std::to_string(point) +
                      " holds no line-scan results (the first point of each scan does)",
                  1);
    }
    WriteBeByPositionText(text, *s);
  } else if (what.rfind("xray:", 0) == 0 || what.rfind("xray-radial:", 0) == 0) {
    const bool radial = what.rfind("xray-radial:", 0) == 0;
    const std::string symbol = what.substr(radial ? 12 : 5);
    if (!WriteXRayText(text, *s, symbol, radial)) {
      return Fail(
          "point " + std::to_string(point) + " holds no X-ray distributions of \"" + symbol + "\"",
          1);
    }
  } else if (what == "depos") {
    if (!WriteDepositionText(text, *s)) {
      return Fail("point " + std::to_string(point) + " holds no energy deposition grid", 1);
    }
  } else if (what == "trajectories") {
    if (s->trajectories.empty())
      return Fail("point " + std::to_string(point) + " kept no trajectory", 1);
    WriteTrajectoriesText(text, *s);
  } else {
    return Fail(
        "cannot export \"" + what + "\": give histogram:TITLE, be-by-position or trajectories", 2);
  }
  std::string error;
  if (!WriteFileAtomically(
          output, [&](std::ostream& out) { out << text.str(); }, &error, false)) {
    return Fail(error, 1);
  }
  return 0;
}
