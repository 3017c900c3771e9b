// The engine as a Python extension module (_quorel): a document of points made from the same
// settings as the runner's `new`, run with the same driver, read and written as the same files,
// and every result of a point as NumPy arrays. The package `quorel` (python/quorel) wraps it in
// Python's idiom.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "models/SelectModels.h"
#include "results/Distribution.h"
#include "results/TextExport.h"
#include "simulation/io/DocumentFile.h"
#include "simulation/io/NewSettings.h"
#include "simulation/io/ProgramPaths.h"
#include "simulation/quorel_error.h"
#include "simulation/record/DocumentCore.h"
#include "simulation/record/simul.h"
#include "simulation/run/RunDriver.h"
#include "simulation/run/RunObserver.h"
#include "simulation/run/RunStatus.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double>;

// Copies element by element into a fresh one-dimensional NumPy array, so the array owns its data
// and stays valid after the vector is gone.
Array ToArray(const std::vector<double>& values) {
  Array array(static_cast<py::ssize_t>(values.size()));
  auto out = array.mutable_unchecked<1>();
  for (std::size_t i = 0; i < values.size(); ++i) out(static_cast<py::ssize_t>(i)) = values[i];
  return array;
}

/// A document and the points it holds, shared by the Python objects that look into it.
struct Document {
  Document() = default;
  // Takes ownership of the first simulation; the points then hang after it in the core's list.
  explicit Document(std::unique_ptr<Simulation> first) : core(std::move(first)) {}
  DocumentCore core;
  // Set only by Run when a KeyboardInterrupt stops the driver; documents from Read or new_document
  // keep false.
  bool interrupted = false;  ///< a run that Ctrl-C stopped before its end
};

/// One point of a document (kept alive by the document it belongs to).
struct Point {
  std::shared_ptr<Document> document;
  // Not owned: it stays valid because the shared document above keeps the core, and so the
  // simulation list, alive.
  Simulation* simulation;
};

// Walks the list from First().next, so the first simulation, which holds the settings, is never
// returned as a point. Each Point carries a shared_ptr to the document, so Python can drop the
// Document and keep its points.
std::vector<Point> Points(const std::shared_ptr<Document>& document) {
  std::vector<Point> points;
  for (Simulation* s = document->core.First().next; s != nullptr; s = s->next)
    points.push_back({document, s});
  return points;
}

/// A RuntimeWarning; raises when the warnings filter turns it into an error.
void Warn(const std::string& text) {
  // PyErr_WarnEx returns non-zero when a filter such as "error" turns the warning into an
  // exception; that exception is then carried to Python as it stands.
  if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

// How a run in Python is shown: progress to a callback, messages as Python warnings.
class PythonHost : public RunObserver {
 public:
  explicit PythonHost(py::object progress) : progress_(std::move(progress)) {}
  // Only the latest progress is kept. Progressed and Message may be called while the interpreter's
  // lock is released, so they only store and never touch Python objects.
  void Progressed(const RunProgress& p) override { last_ = p; }
  void Message(const RunMessage& message) override {
    messages_.push_back(message.caption + ": " + message.text);
  }
  // Answers yes each time the driver asks.
  bool ResumeInterrupted() override { return true; }

  /// With the interpreter's lock held: hands the progress and messages of the last slice over.
  void Report() {
    // Messages are turned into warnings only here, with the lock held, and cleared so that none is
    // issued twice.
    for (const std::string& message : messages_) Warn(message);
    messages_.clear();
    // Skipped when no callback was given or no electron total is known yet (not positive), so the
    // callback never gets a count out of zero.
    if (!progress_.is_none() && last_.electronsTotal > 0)
      progress_(last_.pointIndex, last_.electronsDone, last_.electronsTotal, last_.beamEnergy,
                last_.beamX);
  }

 private:
  py::object progress_;
  RunProgress last_;
  std::vector<std::string> messages_;
};

std::shared_ptr<Document> Run(const NewSettings& settings, int threads, py::object progress) {
  // A std::invalid_argument, which the module's translator turns into a ValueError.
  if (threads < 1 || threads > 1024)
    throw std::invalid_argument("threads: needs a whole number from 1 to 1024");
  auto document = std::make_shared<Document>(MakeFirstSimulation(settings));
  Simulation& first = document->core.First();
  // A seed of 0 means none was given: FreshSeed supplies one, and the same value is stored in seed
  // and microReserved.
  const int seed = settings.seed != 0 ? static_cast<int>(settings.seed) : FreshSeed();
  first.seed = seed;
  first.microReserved = seed;
  // Models are chosen for the first simulation before the driver starts.
  SelectModels(first);
  PythonHost host(std::move(progress));
  RunDriver driver(document->core, host);
  driver.threads = threads;
  // Run starts the work; each OnTimer call below advances it, and TimerActive turns false when it
  // has ended or been stopped.
  driver.Run();
  bool stopping = false;
  while (driver.TimerActive()) {
    {
      // The electrons are tracked without the interpreter's lock: other threads and a
      // notebook's kernel go on meanwhile. A slice of about a tenth of a second at a time.
      py::gil_scoped_release released;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (driver.TimerActive() && std::chrono::steady_clock::now() < until) driver.OnTimer();
    }
    host.Report();
    // Once stopping is set, signals are no longer polled, so the loop only waits for the driver to
    // wind down after Stop.
    if (!stopping && PyErr_CheckSignals() != 0) {
      // Ctrl-C: the running point ends with what it has, and the results so far are returned.
      // Any other exception a signal handler raised goes on to the caller.
      if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) throw py::error_already_set();
      // Cleared so the warning below and the return of results can proceed as a normal return.
      PyErr_Clear();
      Warn("interrupted: the results so far are returned");
      document->interrupted = true;
      stopping = true;
      driver.Stop();
    }
  }
  // Hands over anything the last slice left. It also reports the messages from driver.Run itself
  // when the timer was never active and the loop did not run.
  host.Report();
  return document;
}

std::shared_ptr<Document> Read(const std::string& path) {
  auto document = std::make_shared<Document>();
  // Problems reported during loading are joined for the error text, e.g. "Format: bad header;
  // Layer: unknown element".
  std::string problems;
  LoadReport report;
  const int code = LoadDocumentFile(
      path, document->core,
      [&](const std::string& text, const std::string& caption) {
        problems += (problems.empty() ? "" : "; ") + caption + ": " + text;
      },
      &report);
  // -1 means the file could not be opened; any other non-zero code means its contents could not be
  // read.
  if (code == -1) throw py::value_error(path + ": cannot open the file");
  if (code != 0) {
    throw py::value_error(path + ": not a readable simulation file" +
                          (problems.empty() ? "" : " (" + problems + ")"));
  }
  // A damaged but readable file still returns a document, with a warning that describes the
  // damage.
  if (report.Damaged()) Warn(path + ": " + report.Describe());
  return document;
}

void Write(Document& document, const std::string& path) {
  // The save flags are set from the path before saving, so the file written depends on the name
  // given.
  SetSaveFlagsForPath(document.core.First(), path);
  std::string error;
  // A failed save raises ValueError with the text SaveDocumentFile reported.
  if (!SaveDocumentFile(document.core, path, &error)) throw py::value_error(error);
}

// n bins need n + 1 edges. For n = 3 there are four edges, and the last is always ValueOfBin(3).
py::dict Histogram(const Distribution& d) {
  const int n = d.BinCount();
  std::vector<double> edges(static_cast<std::size_t>(n) + 1);
  // Stored positions are used only when there are at least as many as bins; otherwise every edge
  // comes from ValueOfBin.
  const bool stored = d.explicitPositions && d.positions.size() >= static_cast<std::size_t>(n);
  for (int i = 0; i <= n; ++i) {
    edges[static_cast<std::size_t>(i)] =
        stored && i < n ? d.positions[static_cast<std::size_t>(i)] : d.ValueOfBin(i);
  }
  if (stored && n > 0) edges[static_cast<std::size_t>(n)] = d.ValueOfBin(n);
  py::dict out;
  out["edges"] = ToArray(edges);
  out["values"] = ToArray(d.values);
  out["x_label"] = Utf8(d.xLabel);
  out["y_label"] = Utf8(d.yLabel);
  return out;
}

py::dict Histograms(const Point& p) {
  py::dict out;
  // Empty slots are skipped. Histograms are keyed by title, so a later histogram with the same
  // title replaces an earlier one in the dict.
  p.simulation->ForEachHistogram([&](HistogramSlot, const std::unique_ptr<Distribution>& h) {
    if (h) out[py::str(Utf8(h->title))] = Histogram(*h);
  });
  return out;
}

py::dict XRays(const Point& p, const std::string& symbol, bool radial) {
  XRaySums sums;
  // A symbol with no X-ray distributions in the point raises KeyError rather than returning empty
  // arrays.
  if (!SumXRays(*p.simulation, symbol, radial, sums)) {
    throw py::key_error("the point holds no X-ray distributions of \"" + symbol + "\"");
  }
  const Simulation& s = *p.simulation;
  // The bin count is taken from the K shell's generated array; the other shells are read as they
  // come.
  const std::size_t n = sums.generated[0].size();
  std::vector<double> from(n), massFrom(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Each slice's starting depth or radius: with a step of 10 nm, slice 3 starts at 30 nm.
    from[i] = static_cast<double>(i) * s.xrayDepthStep;
    massFrom[i] = MassDepth(s, from[i]);
  }
  py::dict out;
  out[radial ? "radius_nm" : "depth_nm"] = ToArray(from);
  out["step_nm"] = s.xrayDepthStep;
  // Mass depth is given only for depth distributions; radial ones omit it.
  if (!radial) out["mass_depth_ug_cm2"] = ToArray(massFrom);
  // Shell index 0 K, 1 LIII, 2 MV, the same order as the sums' arrays.
  static const char* kLines[3] = {"K", "LIII", "MV"};
  for (std::size_t line = 0; line < 3; ++line) {
    py::dict l;
    l["generated"] = ToArray(sums.generated[line]);
    l["emitted"] = ToArray(sums.emitted[line]);
    l["generated_total"] = sums.generatedTotal[line];
    l["emitted_total"] = sums.emittedTotal[line];
    out[kLines[line]] = l;
  }
  return out;
}

py::dict Deposition(const Point& p) {
  const Simulation& s = *p.simulation;
  const auto n = s.deposDivisions;
  // The grid must exist and hold exactly nx·ny·nz values; otherwise it raises KeyError rather than
  // reading a grid that does not match.
  if (s.EnergyGrid.empty() || n[0] <= 0 || n[1] <= 0 || n[2] <= 0 ||
      s.EnergyGrid.size() != static_cast<std::size_t>(n[0]) * n[1] * n[2]) {
    throw py::key_error("the point holds no energy deposition grid");
  }
  // Shape (nz, ny, nx): copying the flat grid into this C-ordered array makes x the
  // fastest-varying index.
  Array grid({static_cast<py::ssize_t>(n[2]), static_cast<py::ssize_t>(n[1]),
              static_cast<py::ssize_t>(n[0])});
  std::copy(s.EnergyGrid.begin(), s.EnergyGrid.end(), grid.mutable_data());
  const auto edges = [&](int count, double width, double origin, bool centred) {
    std::vector<double> e(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
      e[static_cast<std::size_t>(i)] =
          centred ? static_cast<double>(i - count / 2) / count * width + origin : i * width / count;
    }
    return ToArray(e);
  };
  py::dict out;
  out["keV_per_electron"] = grid;
  out["x_edges_nm"] = edges(n[0], s.lateralRange, s.beamX, true);
  out["y_edges_nm"] = edges(n[1], s.lateralRange, s.beamY, true);
  out["z_edges_nm"] = edges(n[2], s.maximumRange, 0.0, false);
  return out;
}

py::dict LineScan(const Point& p) {
  const Simulation& s = *p.simulation;
  if (s.beByPosition.empty()) {
    // Only a point that holds backscatter by position qualifies; other points raise KeyError.
    throw py::key_error("the point holds no line-scan results (the first point of each scan does)");
  }
  std::vector<double> positions;
  for (std::size_t i = 0; i < s.beByPosition.size(); ++i)
    positions.push_back(s.LineScanPosition(static_cast<int>(i)));
  py::dict out;
  out["beam_x_nm"] = ToArray(positions);
  out["backscatter"] = ToArray(s.beByPosition);
  // The sensor series is included only when the sensor is in use and has one value per beam
  // position.
  if (s.useSensor && s.sensorBeByPosition.size() == s.beByPosition.size())
    out["sensor_backscatter"] = ToArray(s.sensorBeByPosition);
  py::dict xrays;
  // One entry per element symbol, each holding an emitted intensity per beam position for each of
  // the three shells.
  for (const Simulation::LineScanXRay& entry : s.xrayByPosition) {
    py::dict lines;
    lines["K"] = ToArray(entry.intensities[0]);
    lines["LIII"] = ToArray(entry.intensities[1]);
    lines["MV"] = ToArray(entry.intensities[2]);
    xrays[py::str(entry.symbol)] = lines;
  }
  out["xray_emitted"] = xrays;
  return out;
}

py::list Trajectories(const Point& p) {
  py::list out;
  for (const Trajectory& t : p.simulation->trajectories) {
    // One (N, 4) array per trajectory: columns x, y, z and energy, one row per point.
    Array points({static_cast<py::ssize_t>(t.points.size()), static_cast<py::ssize_t>(4)});
    auto a = points.mutable_unchecked<2>();
    for (std::size_t i = 0; i < t.points.size(); ++i) {
      const auto row = static_cast<py::ssize_t>(i);
      a(row, 0) = t.points[i].x;
      a(row, 1) = t.points[i].y;
      a(row, 2) = t.points[i].z;
      a(row, 3) = t.points[i].energy;
    }
    out.append(points);
  }
  return out;
}

/// A Python value as T, or ValueError naming what it was meant to be.
template <class T>
T Cast(py::handle value, const std::string& what) {
  try {
    if constexpr (std::is_same_v<T, std::string>) {
      // Only a real str is accepted as a string, and a str is refused for any number type. For
      // example, Cast<double> of "5" with the name "tilt" raises "tilt: not '5'".
      if (!py::isinstance<py::str>(value)) throw py::cast_error();
    } else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      if (py::isinstance<py::str>(value)) throw py::cast_error();
    }
    return value.cast<T>();
  } catch (const py::cast_error&) {
    // Every failed conversion becomes ValueError, named after the setting and showing the value's
    // repr.
    throw py::value_error(what + ": not " + py::repr(value).cast<std::string>());
  }
}

/// A keyword argument's value, cast with its name in the message.
struct Setting {
  py::handle value;
  std::string name;
  template <class T>
  T cast() const {
    return Cast<T>(value, name);
  }
};

NewSettings SettingsFrom(const py::list& layers, const py::dict& options) {
  NewSettings n;
  for (const py::handle item : layers) {
    // Each layer may be a tuple or a list; anything else is refused along with its repr.
    if (!py::isinstance<py::tuple>(item) && !py::isinstance<py::list>(item)) {
      throw py::value_error(
          "a layer is (formula, thickness_nm) or (formula, thickness_nm, density_g_cm3), not " +
          py::repr(item).cast<std::string>());
    }
    const auto layer = py::tuple(py::reinterpret_borrow<py::object>(item));
    if (layer.size() < 2 || layer.size() > 3) {
      throw py::value_error(
          "a layer is (formula, thickness_nm) or (formula, thickness_nm, density_g_cm3)");
    }
    SampleLayer l;
    l.formula = Cast<std::string>(layer[0], "a layer's formula");
    // The layer's name is its formula.
    l.name = l.formula;
    l.thickness = Cast<double>(layer[1], "a layer's thickness_nm");
    // A missing or None density stays 0.0, which the error text below calls deriving it.
    l.density =
        layer.size() == 3 && !layer[2].is_none() ? Cast<double>(layer[2], "density_g_cm3") : 0.0;
    // !(density > 0) also refuses NaN along with zero and negative values.
    if (layer.size() == 3 && !layer[2].is_none() && !(l.density > 0)) {
      throw py::value_error("density_g_cm3 needs a number above 0 (or None to derive it)");
    }
    n.layers.push_back(l);
  }
  // Keys are matched exactly; a setting given that is not listed raises TypeError, while any that
  // are left out keep NewSettings' defaults.
  for (const auto& [key, item] : options) {
    const std::string name = key.cast<std::string>();
    const Setting value{item, name};
    if (name == "substrate")
      n.substrate = value.cast<bool>();
    else if (name == "grains")
      n.grains = value.cast<bool>();
    else if (name == "grain_thickness")
      n.grainThickness = value.cast<double>();
    else if (name == "energy")
      n.energy = value.cast<double>();
    else if (name == "energies")
      n.energies = value.cast<std::array<double, 3>>();
    else if (name == "line_scan")
      n.lineScan = value.cast<std::array<double, 3>>();
    else if (name == "electrons")
      n.electrons = value.cast<double>();
    else if (name == "tilt")
      n.tilt = value.cast<double>();
    else if (name == "beam_radius")
      n.beamRadius = value.cast<double>();
    else if (name == "min_energy")
      n.minimumEnergy = value.cast<double>();
    else if (name == "take_off")
      n.takeOff = value.cast<double>();
    else if (name == "xray")
      n.xray = value.cast<bool>();
    else if (name == "depos")
      n.depos = value.cast<bool>();
    else if (name == "histograms")
      n.histograms = value.cast<bool>();
    else if (name == "elastic")
      n.elastic = value.cast<std::string>();
    else if (name == "energy_loss")
      n.energyLoss = value.cast<std::string>();
    else if (name == "potential")
      n.potential = value.cast<std::string>();
    else if (name == "rng")
      n.rng = value.cast<std::string>();
    else if (name == "direction")
      n.direction = value.cast<std::string>();
    else if (name == "ionisation")
      n.ionisation = value.cast<std::string>();
    else if (name == "seed")
      n.seed = value.cast<long long>();
    else
      throw py::type_error("unknown setting \"" + name + "\"");
  }
  return n;
}

py::dict Description() {
  // Defaults come from a default-built NewSettings, the same values run starts from when a setting
  // is omitted.
  const NewSettings defaults;
  py::dict numbers;
  const auto defaultOf = [&](const std::string& name) -> py::object {
    if (name == "energy") return py::float_(defaults.energy);
    if (name == "electrons") return py::int_(static_cast<long long>(defaults.electrons));
    if (name == "tilt") return py::float_(defaults.tilt);
    if (name == "beam_radius") return py::float_(defaults.beamRadius);
    if (name == "min_energy") return py::float_(defaults.minimumEnergy);
    if (name == "take_off") return py::float_(defaults.takeOff);
    if (name == "grain_thickness") return py::float_(defaults.grainThickness);
    // Number settings not listed here report None as their default.
    return py::none();
  };
  for (const NumberSetting& s : NumberSettings()) {
    py::dict d;
    d["low"] = s.low;
    d["high"] = s.high;
    d["open_low"] = s.openLow;
    d["open_high"] = s.openHigh;
    d["whole"] = s.whole;
    d["unit"] = s.unit;
    d["default"] = defaultOf(s.name);
    numbers[s.name] = d;
  }
  py::dict models;
  const auto chosen = [&](const std::string& name) {
    if (name == "elastic") return defaults.elastic;
    if (name == "energy_loss") return defaults.energyLoss;
    if (name == "potential") return defaults.potential;
    if (name == "rng") return defaults.rng;
    if (name == "direction") return defaults.direction;
    // Any model setting name not matched above falls through to the ionisation default.
    return defaults.ionisation;
  };
  for (const ModelSetting& s : ModelSettings()) {
    py::dict d;
    d["choices"] = s.choices;
    d["default"] = chosen(s.name);
    models[s.name] = d;
  }
  py::dict out;
  out["numbers"] = numbers;
  out["models"] = models;
  return out;
}

/// "--min-energy 30 keV must …" → "min_energy 30 keV must …".
std::string PythonNames(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a "--" followed by a letter, at the start or after a space or "(", counts as an option.
    // "(--beam-radius)" becomes "(beam_radius)", while "a--b" stays as it is.
    const bool option = text.compare(i, 2, "--") == 0 && i + 2 < text.size() &&
                        std::isalpha(static_cast<unsigned char>(text[i + 2])) &&
                        (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(');
    if (!option) {
      out += text[i];
      continue;
    }
    for (i += 2;
         i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-');
         ++i)
      out += text[i] == '-' ? '_' : text[i];
    // Steps back one, because the outer loop's ++i would otherwise skip the character that ended
    // the option.
    --i;
  }
  return out;
}

}  // namespace

PYBIND11_MODULE(_quorel, m) {
  m.doc() = "The Quorel engine: electron trajectories in solids by Monte Carlo.";
  // QuorelError derives from ValueError, so callers catching ValueError also catch the engine's
  // own errors.
  py::register_exception<quorel_error>(m, "QuorelError", PyExc_ValueError);
  // The engine's refusals as ValueError, with the settings named as Python names them
  // ("--min-energy" → "min_energy").
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const py::builtin_exception&) {
      // pybind11's own exceptions, such as value_error and key_error, keep their Python types.
      throw;  // already a Python exception of its own kind
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, PythonNames(e.what()).c_str());
    } catch (const std::runtime_error& e) {
      // quorel_error is a runtime_error; it is rethrown so the earlier registration above can
      // raise it as QuorelError instead.
      if (dynamic_cast<const quorel_error*>(&e) != nullptr) throw;
      PyErr_SetString(PyExc_ValueError, PythonNames(e.what()).c_str());
    }
  });

  m.def(
      "set_data_folder", [](const std::string& folder) { SetProgramDirectory(folder); },
      "Folder of the run-time data (elastic tables, presets).");
  m.def("settings", &Description, "Each setting's range, unit and default, as the runner's.");

  py::class_<Document, std::shared_ptr<Document>>(m, "Document")
      .def_property_readonly("points", &Points)
      .def_property_readonly("interrupted", [](const Document& d) { return d.interrupted; })
      .def("write", &Write, py::arg("path"));

  py::class_<Point>(m, "Point")
      .def_property_readonly("energy_keV", [](const Point& p) { return p.simulation->beamEnergy; })
      .def_property_readonly("beam_x_nm", [](const Point& p) { return p.simulation->beamX; })
      .def_property_readonly("electrons",
                             [](const Point& p) { return p.simulation->electronsSimulated; })
      .def_property_readonly("backscattered",
                             [](const Point& p) { return p.simulation->backscatteredCount; })
      .def_property_readonly("backscatter",
                             [](const Point& p) { return p.simulation->backscatterCoefficient; })
      .def_property_readonly("transmitted",
                             [](const Point& p) { return p.simulation->transmittedCount; })
      .def_property_readonly("elements",
                             [](const Point& p) { return ElementSymbols(*p.simulation); })
      .def("histograms", &Histograms)
      .def("xray", &XRays, py::arg("symbol"), py::arg("radial") = false)
      .def("deposition", &Deposition)
      .def("line_scan", &LineScan)
      .def("trajectories", &Trajectories);

  m.def(
      "run",
      [](const py::list& layers, const py::dict& options, int threads, py::object progress) {
        return Run(SettingsFrom(layers, options), threads, std::move(progress));
      },
      py::arg("layers"), py::arg("options"), py::arg("threads") = 1,
      py::arg("progress") = py::none());
  m.def(
      "new_document",
      [](const py::list& layers, const py::dict& options) {
        // Builds the first simulation only: unlike run, it sets no seed, selects no models and
        // tracks no electrons.
        return std::make_shared<Document>(MakeFirstSimulation(SettingsFrom(layers, options)));
      },
      py::arg("layers"), py::arg("options"));
  m.def("read", &Read, py::arg("path"));
}
