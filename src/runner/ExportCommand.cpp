/*
 * Implements the export subcommand. It loads a results file, walks to the requested point,
 * optionally applies carrier-diffusion settings, and then either draws a picture of a tree node or
 * renders one result as text, CSV or JSON and writes it out. AddExportCommand binds the parsed
 * options into a shared ExportOptions, and the returned callback hands that to RunExport.
 * RunExport picks ExportPicture or Render by the picture: prefix. Failures come back as returned
 * exit codes, or as exceptions: invalid_argument for a request that names nothing exportable,
 * runtime_error for a result the point lacks.
 */
#include "runner/ExportCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "results/DepositionMaps.h"
#include "results/TextExport.h"
#include "runner/Tables.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/DocumentCore.h"

#ifdef QUOREL_RUNNER_PICTURES
#include <QGuiApplication>

#include "display/OptionsGraph.h"
#include "display/Picture.h"
#endif

namespace {

// Holds the subcommand's parsed options. The format and size defaults here are what --help shows
// through capture_default_str.
struct ExportOptions {
  std::string file, what, output, format = "text";
  std::string size = "1024x768";
  std::string diffusion;  ///< LENGTH_NM[:SURFACE_FACTOR]: the grid spread by carrier diffusion
  long point = 0;
  bool force = false;
};

constexpr const char* kPicturePrefix = "picture:";

/// The nodes a picture can show, for messages and --help.
std::string PictureNodeList() {
#ifdef QUOREL_RUNNER_PICTURES
  std::string list;
  // The separator is added only once something has been appended, so none leads or trails.
  for (const std::string& node : PictureNodes()) list += (list.empty() ? "" : ", ") + node;
  return list;
#else
  return "(this runner was built without pictures)";
#endif
}

/// Draws the display of a tree node of point `s` into a picture file, by the file's extension:
/// .png, .svg or .bmp.
void ExportPicture(Simulation& settings, Simulation& s, const ExportOptions& o) {
#ifdef QUOREL_RUNNER_PICTURES
  // Everything after "picture:" is the node name. RunExport calls this only when that prefix is
  // present, and a negative code from ParsePictureNode means the name is unknown.
  const std::string node = o.what.substr(std::string(kPicturePrefix).size());
  const PictureNode parsed = ParsePictureNode(node);
  const int code = parsed.code;
  if (code < 0) {
    throw std::invalid_argument("no picture of \"" + node +
                                "\": give picture:NODE with NODE one of " + PictureNodeList());
  }
  int width = 0, height = 0;
  char extra = 0;
  // Exactly two conversions are required. The trailing %c catches junk after the height, so
  // "800x600px" fills extra, returns 3 and is rejected.
  if (std::sscanf(o.size.c_str(), "%dx%d%c", &width, &height, &extra) != 2 || width < 16 ||
      height < 16 || width > 10000 || height > 10000) {
    throw std::invalid_argument("--size " + o.size +
                                ": give WIDTHxHEIGHT in pixels, each from 16 to 10000");
  }
  // Pictures are drawn without a window system; the toolkit's notices about the desktop session
  // (there is none) are not the user's concern, its errors are.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Only critical and fatal toolkit messages reach the user through Complain; all other messages
  // are dropped.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) Complain(message.toStdString());
  });
  // These are static because QGuiApplication keeps references to argc and argv, which must stay
  // valid as long as it lives.
  static int argc = 1;
  static char name[] = "rozudorod-run";
  static char* argv[] = {name, nullptr};
  // One picture per process: the toolkit lives for this call and frees its fonts after it.
  std::unique_ptr<QGuiApplication> application;
  // An application instance that already exists is reused and left alone. Only one created here is
  // destroyed when the function returns.
  if (QGuiApplication::instance() == nullptr)
    application = std::make_unique<QGuiApplication>(argc, argv);
  OptionsGraph options;
  std::string error;
  // SavePicture signals failure by returning false and filling error, which is rethrown as
  // runtime_error.
  if (!SavePicture({code, width, height, parsed.symbol}, s, settings, options, o.output, &error))
    throw std::runtime_error(error);
#else
  (void)settings;
  (void)s;
  (void)o;
  throw std::invalid_argument("this runner was built without pictures (QUOREL_BUILD_GUI=OFF)");
#endif
}

// Returns the first histogram whose title matches exactly, or null. Empty slots are skipped and
// later matches ignored.
const Distribution* FindHistogram(const Simulation& s, const std::string& title) {
  const Distribution* found = nullptr;
  s.ForEachHistogram([&](HistogramSlot, const std::unique_ptr<Distribution>& h) {
    if (!found && h && h->title == title) found = h.get();
  });
  return found;
}

// The requested result of `s` in the requested form; throws std::runtime_error (exit 1) for a
// result the point does not hold, std::invalid_argument (exit 2) for a request that names none.
std::string Render(Simulation& s, const ExportOptions& o) {
  const std::string point = "point " + std::to_string(o.point);
  std::ostringstream text;
  // Any format but text goes through the Table builders. write then treats everything that is not
  // csv as JSON, which is sound because the parser admits only the three formats.
  const bool tidy = o.format != "text";
  auto write = [&](const Table& table) {
    if (o.format == "csv") {
      WriteCsv(text, table);
    } else {
      WriteJson(text, table);
    }
  };
  const std::string& what = o.what;
  if (what.rfind("histogram:", 0) == 0) {
    // 10 is the length of "histogram:", so "histogram:Backscattered Energy" yields the title
    // "Backscattered Energy".
    const std::string title = what.substr(10);
    const Distribution* histogram = FindHistogram(s, title);
    if (!histogram) throw std::runtime_error(point + " holds no histogram \"" + title + "\"");
    if (tidy) {
      write(HistogramTable(*histogram));
    } else {
      // WriteText runs on a copy because the found histogram is reached only through a const
      // pointer.
      Distribution copy = *histogram;
      copy.WriteText(text);
    }
  } else if (what == "be-by-position") {
    if (s.beByPosition.empty()) {
      throw std::runtime_error(point +
                               " holds no line-scan results (the first point of each scan does)");
    }
    if (tidy) {
      write(BeByPositionTable(s));
    } else {
      WriteBeByPositionText(text, s);
    }
  } else if (what.rfind("xray-intensity:", 0) == 0) {
    const std::string symbol = what.substr(15);
    bool found = false;
    if (tidy) {
      // Both paths report through found whether the symbol has data. In the table path nothing is
      // written when it has none.
      const Table table = XRayIntensityTable(s, symbol, found);
      if (found) write(table);
    } else {
      found = WriteXRayIntensityText(text, s, symbol);
    }
    if (!found) {
      throw std::runtime_error(point + " holds no X-ray intensities by position of \"" + symbol +
                               "\" (the first point of each scan does)");
    }
  } else if (what.rfind("xray:", 0) == 0 || what.rfind("xray-radial:", 0) == 0) {
    const bool radial = what.rfind("xray-radial:", 0) == 0;
    // 12 and 5 are the lengths of "xray-radial:" and "xray:".
    const std::string symbol = what.substr(radial ? 12 : 5);
    bool found = false;
    if (tidy) {
      const Table table = XRayTable(s, symbol, radial, found);
      if (found) write(table);
    } else {
      found = WriteXRayText(text, s, symbol, radial);
    }
    if (!found)
      throw std::runtime_error(point + " holds no X-ray distributions of \"" + symbol + "\"");
  } else if (what == "depos") {
    // The empty grid is caught before the format choice, so the table builder never sees one. The
    // text writer's false return is a second check.
    if (s.EnergyGrid.empty()) throw std::runtime_error(point + " holds no energy deposition grid");
    if (tidy) {
      write(DepositionTable(s));
    } else if (!WriteDepositionText(text, s)) {
      throw std::runtime_error(point + " holds no energy deposition grid");
    }
  } else if (what == "trajectories") {
    if (s.trajectories.empty()) throw std::runtime_error(point + " kept no trajectory");
    if (tidy) {
      write(TrajectoryTable(s));
    } else {
      WriteTrajectoriesText(text, s);
    }
  } else {
    throw std::invalid_argument("cannot export \"" + what +
                                "\": give histogram:TITLE, xray:SYMBOL, xray-radial:SYMBOL, "
                                "xray-intensity:SYMBOL, depos, be-by-position, trajectories "
                                "or picture:NODE");
  }
  return text.str();
}

int RunExport(const ExportOptions& o) {
  // The output is checked first, so an existing --out without --force is refused before the file
  // is read.
  if (std::filesystem::exists(o.output) && !o.force) {
    throw std::invalid_argument(o.output + " exists already; give --force to replace it");
  }
  DocumentCore document;
  LoadReport report;
  // A directory is refused without loading, and any nonzero load code counts as unreadable.
  if (std::filesystem::is_directory(o.file) ||
      LoadDocumentFile(o.file, document, {}, &report) != 0) {
    Complain(o.file + ": not a readable simulation file");
    return kExitBadFile;
  }
  // First() is the settings node and the points follow it, so point 0 is First().next. The loop
  // stops at null when --point is past the end.
  Simulation* s = document.First().next;
  for (long i = 0; s && i < o.point; ++i) s = s->next;
  if (!s) {
    // For a damaged file, the report's description stands in for the point count in the message.
    if (report.Damaged()) {
      Complain(o.file + ": " + report.Describe() + "; there is no point " +
               std::to_string(o.point) + " among them");
    } else {
      Complain(o.file + " has " + std::to_string(document.PointCount()) +
               " points; there is no point " + std::to_string(o.point));
    }
    return kExitBadFile;
  }
  // A point read whole from a damaged file is exported, with a warning about the rest.
  if (report.Damaged()) Complain(o.file + ": " + report.Describe());
  if (!o.diffusion.empty()) {
    // The maps, the CL profiles and the grid's export then show the grid spread by carrier
    // diffusion, as the desktop does with diffusion on.
    const auto [length, factor] = ParseDiffusion(o.diffusion);
    // The diffusion settings are written to the settings node and then passed to the chosen point
    // with FollowDiffusionSettings, so its grid, maps and profiles are shown spread.
    Simulation& settings = document.First();
    settings.diffusionEnabled = 1;
    settings.diffusionLength = length;
    settings.surfaceFactor = factor;
    FollowDiffusionSettings(*s, settings);
  }
  if (o.what.rfind(kPicturePrefix, 0) == 0) {
    // Pictures are written by SavePicture rather than by the text write below, and they receive
    // the settings node as well as the point.
    ExportPicture(document.First(), *s, o);
    return 0;
  }
  const std::string text = Render(*s, o);
  std::string error;
  // The whole result is rendered before anything is written, so an exception from Render leaves
  // --out unwritten.
  if (!WriteFileAtomically(
          o.output, [&](std::ostream& out) { out << text; }, &error, false)) {
    Complain(error);
    return kExitBadFile;
  }
  return 0;
}

}  // namespace

RunnerCommand AddExportCommand(CLI::App& runner) {
  // A shared pointer keeps the options alive after this function returns: CLI11 fills them while
  // parsing, and the callback reads them when the command runs.
  auto o = std::make_shared<ExportOptions>();
  CLI::App* app = runner.add_subcommand(
      "export",
      "Writes one result of a point: histogram:TITLE (for example histogram:\"Backscattered "
      "Energy\"), xray:SYMBOL, xray-radial:SYMBOL, xray-intensity:SYMBOL (by line-scan position), "
      "depos (the grid the maps show), be-by-position or trajectories; as the "
      "desktop's text layout, or as tidy CSV or JSON with units in the column names. "
      "picture:NODE draws the display of a tree node instead, as PNG, SVG or BMP by the "
      "extension of --out; NODE is one of: " +
          PictureNodeList());
  // A repeated option takes its last value (scripts add their own to a fixed list).
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->add_option("FILE", o->file, "a results file")->required();
  app->add_option("WHAT", o->what, "the result to export")->required();
  // The range limits --point to what an int can hold, even though the field is a long.
  app->add_option("--point", o->point, "the point, from 0")
      ->check(WholeWithin(0, 2147483647))
      ->required();
  app->add_option("--out", o->output, "the file to write")->required();
  app->add_option("--format", o->format, "text (the desktop's layout), csv or json")
      ->check(CLI::IsMember({"text", "csv", "json"}))
      ->capture_default_str();
  app->add_option("--diffusion", o->diffusion,
                  "depos, and the pictures of the map and CL profiles: the grid spread by carrier "
                  "diffusion, LENGTH_NM[:SURFACE_FACTOR] (factor from -1, recombination at the "
                  "surface and the default, to 1)");
  app->add_option("--size", o->size, "picture:NODE only: WIDTHxHEIGHT in pixels")
      ->capture_default_str();
  app->add_flag("--force", o->force, "replace the output file when it exists");
  return {app, [o] { return RunExport(*o); }};
}
