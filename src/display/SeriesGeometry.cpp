/*
 * Turns one-dimensional result series into drawable geometry and into text. Builder functions fill
 * a DataSeries with values, labels, colours and an x mapping, where x is xOrigin plus the index's
 * fraction of xExtent. PlanSeries lays out axes through PlanAxes and then maps the shown index
 * range onto pixels of a GraphPlan as a line, bars, vertical lines or points. PlanSeries writes
 * xMinimum and xMaximum back into the series, so PlanMassDepthAxis, which labels a top axis from
 * them, must run after it on the same plan. The text functions write the same series as
 * tab-separated columns, in fixed %f notation when copying.
 */
#include "display/SeriesGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "display/OptionsGraph.h"
#include "results/DepositionMaps.h"
#include "results/TextExport.h"
#include "simulation/record/simul.h"

namespace {

// Pixel coordinates are truncated toward zero; a NaN or infinite input yields 0.
double Trunc(double v) {
  return std::isfinite(v) ? std::trunc(v) : 0.0;
}

// %f gives six decimals, so 2.5 becomes "2.500000".
std::string Fixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

// Index i maps to the left edge of the i-th of n equal cells: with 100 values over an extent of
// 500, index 10 sits at 50 and index 100 at 500. An empty series returns xOrigin instead of
// dividing by zero.
double DataSeries::XOf(double index) const {
  const int n = Count();
  return n > 0 ? xOrigin + index / n * xExtent : xOrigin;
}

// Starts at 0, so a range of only negative values reports 0; the range is clamped to [0, Count()).
double DataSeries::LargestShown() const {
  double largest = 0.0;
  const int last = std::min(end, Count());
  for (int i = std::max(0, first); i < last; ++i)
    largest = std::max(largest, values[static_cast<std::size_t>(i)]);
  return largest;
}

void DataSeries::TakeLook(const OptionsGraph& options) {
  showScales = options.showScales;
  showAxisLabels = options.showAxisLabels;
  showTitle = options.showTitle;
  showTabs = options.showTabs;
  tabsX = options.tabsX;
  tabsY = options.tabsY;
}

// SetScale and Scale round-trip the six range fields, so a stored ProfileScale restores a range
// the user set; PlanSeries still recomputes xMinimum and xMaximum from first and end.
void DataSeries::SetScale(const ProfileScale& scale) {
  xMaximum = scale.xMaximum;
  xMinimum = scale.xMinimum;
  yMaximum = scale.yMaximum;
  yMinimum = scale.yMinimum;
  end = scale.endIndex;
  first = scale.firstIndex;
}

ProfileScale DataSeries::Scale() const {
  return {xMaximum, xMinimum, yMaximum, yMinimum, end, first};
}

// A largest value below 1e-5 (zero and negatives included) or a non-finite one gets a y maximum of
// 1, so the y span is never zero.
ProfileScale FullScale(int count, double extent, double largest) {
  ProfileScale scale;
  scale.firstIndex = 0;
  scale.endIndex = count;
  scale.xMinimum = 0.0;
  scale.xMaximum = extent;
  scale.yMinimum = 0.0;
  scale.yMaximum = largest < 1e-5 || !std::isfinite(largest) ? 1.0 : largest;
  return scale;
}

GraphPlan PlanSeries(double X, double Y, double w, double h, DataSeries& d, int graphType) {
  GraphPlan plan;
  const int n = d.Count();
  int end = std::clamp(d.end, 0, n);
  if (end == 1) end = 2;  // one value still gets a whole axis to itself
  // first is held at or below end − 1, so at least one index is in range whenever end is positive.
  const int first = std::clamp(d.first, 0, std::max(0, end - 1));
  // The x range runs from the first index drawn to the last, which sits at the plot's right
  // end, so that the tick labels give the x of the values under them.
  d.xMinimum = d.XOf(first);
  d.xMaximum = d.XOf(std::max(first, end - 1));
  const AxesLook look{d.showScales, d.showAxisLabels, d.showTitle, d.showTabs,     d.tabsX, d.tabsY,
                      d.title,      d.xLabel,         d.yLabel,    d.topAxisSpace, true};
  // Tick counts below 1 count as 1; tick j labels yMinimum + j × span / ky, so with 0 to 1 and ky
  // = 4, j = 2 reads 0.5.
  const int ky = std::max(1, d.tabsY), kx = std::max(1, d.tabsX);
  const PlotArea area = PlanAxes(
      plan, X, Y, w, h, look,
      [&](int j) { return TickLabel(d.yMinimum + j * (d.yMaximum - d.yMinimum) / ky, 2); },
      [&](int j) -> std::optional<std::string> {
        return TickLabel(d.xMinimum + j * (d.xMaximum - d.xMinimum) / kx, 2);
      });
  plan.plot = area;
  plan.graphType = graphType;
  // Without data or a usable range, the plan keeps only its axes; the geometry below is placed
  // inside the plot area that PlanAxes returned.
  if (graphType == kNoDataGraph || n == 0 || end <= first) return plan;
  X = area.x;
  Y = area.y;
  w = area.width;
  h = area.height;
  // Index first sits at the plot's left edge and end − 1 at its right: with w = 400 and end −
  // first = 101, p is 4. s turns value units into pixels and is 0 for a zero or non-finite span,
  // which puts every value on the bottom row.
  const int steps = end - first - 1;
  const double p = steps > 0 ? w / steps : w;
  const double span = d.yMaximum - d.yMinimum;
  const double s = span > 0 && std::isfinite(span) ? h / span : 0.0;
  const auto value = [&](int i) { return d.values[static_cast<std::size_t>(i)]; };
  // Pixel row of a value, within the plot; vertical lines may reach below the baseline.
  const auto rowOf = [&](double v, bool belowBaseline) {
    double b = s * (v - d.yMinimum);
    if (!std::isfinite(b)) b = 0.0;
    b = belowBaseline ? std::min(b, h) : std::clamp(b, 0.0, h);
    return Trunc(Y + h - b);
  };
  // baseline is the row of value 0 when yMinimum is 0 or below; with yMinimum above 0 it is
  // clamped to just under the plot, so bars and lines rise from the bottom edge.
  const double baseline = std::clamp(Y + h + d.yMinimum * s, Y, Y + h + 1);
  const auto at = [&](int i) { return Trunc(X + p * (i - first)); };
  const int last = std::min(end, n);
  // B is the step in whole pixels; bars narrower than 2 pixels are drawn as vertical lines
  // instead, and plan.graphType reports the kind actually drawn.
  const int B = static_cast<int>(w / (steps > 0 ? steps : 1));
  if (graphType == BarGraph && B < 2) graphType = VerticalLines;
  plan.graphType = graphType;
  switch (graphType) {
    case ContinuousLine:
      for (int i = first; i < last; ++i) plan.line.push_back({at(i), rowOf(value(i), false)});
      if (plan.line.size() == 1) plan.points = plan.line;  // a line of one value is a point
      break;
    case BarGraph:
      for (int i = first; i < last; ++i) {
        // Zero values draw no bar; the bars at first and at end − 1 are cut at their index so they
        // stay within the plot, and a bar with no width or height is dropped.
        if (value(i) == 0) continue;
        const double x = at(i);
        GraphBar bar;
        bar.left = i == first ? x : x - B / 2;
        bar.right = i == end - 1 ? x : x + B / 2;
        bar.top = rowOf(value(i), false) + 1;
        bar.bottom = Trunc(std::min(baseline + 1, Y + h + 1));
        if (bar.right > bar.left && bar.bottom > bar.top) plan.bars.push_back(bar);
      }
      break;
    case VerticalLines:
      for (int i = first; i < last; ++i) {
        if (value(i) == 0) continue;
        // rowOf is not clamped below here, so a value under yMinimum draws downward past the
        // bottom edge, while the top stays capped at the plot.
        plan.verticals.push_back({{at(i), Trunc(baseline)}, {at(i), rowOf(value(i), true)}});
      }
      break;
    default:
      for (int i = first + 1; i < last; ++i) plan.points.push_back({at(i), rowOf(value(i), false)});
      break;
  }
  return plan;
}

// Draws a second x axis along the plot's top edge, labelling each tick with MassDepth of the x
// under it. It needs scales, tick marks and reserved top space, and it reads the x range that
// PlanSeries stored in the series. c is the text size: the reserved space less 10, but at least 8.
void PlanMassDepthAxis(GraphPlan& plan, const DataSeries& series, const Simulation& point) {
  if (!series.showScales || !series.showTabs || series.topAxisSpace <= 0) return;
  const PlotArea& a = plan.plot;
  const int kx = std::max(1, series.tabsX);
  const int c = std::max(8, series.topAxisSpace - 10);
  const double axisX = a.x - 1, top = a.y, right = a.x + a.width;
  plan.axes.push_back({{Trunc(axisX), Trunc(top)}, {Trunc(right), Trunc(top)}});
  // The caption at the right end, the labels left of it: neither runs into the other, nor into
  // the axis below the first tick.
  const std::string caption = "\u03C1z (\u00B5g/cm\u00B2)";
  const double captionLeft = right - LabelWidth(11, c);
  plan.texts.push_back({{right, Trunc(top - 8)}, caption, GraphText::Right, false, false, c});
  // freeFrom is the right edge of the last label placed, plus half a text size of spacing; a label
  // that would overlap it, or come within c of the caption, is skipped while its tick is still
  // drawn.
  double freeFrom = axisX;
  for (int j = 1; j <= kx; ++j) {
    const double xj = Trunc(axisX + (a.width + 1) / kx * j);
    plan.ticks.push_back({{xj, Trunc(top)}, {xj, Trunc(top - 6)}});
    const double z = series.xMinimum + j * (series.xMaximum - series.xMinimum) / kx;
    char label[32];
    std::snprintf(label, sizeof label, "%.3g", MassDepth(point, z));
    const double half = LabelWidth(std::strlen(label), c) / 2;
    if (xj - half < freeFrom || xj + half > captionLeft - c) continue;
    freeFrom = xj + half + c / 2.0;
    plan.texts.push_back({{xj, Trunc(top - 8)}, label, GraphText::Centre, false, false, c});
  }
}

// The smallest side m with m² ≥ cells: 9 cells give 3, 10 give 4, and 0 or 1 give 1. The two loops
// correct any rounding of sqrt.
int SquareGridSide(int cells) {
  if (cells <= 1) return 1;
  int m = static_cast<int>(std::sqrt(static_cast<double>(cells)));
  while (m * m > cells) --m;
  while ((m + 1) * (m + 1) <= cells) ++m;
  return m * m == cells ? m : m + 1;
}

XRayLineProfile MakeXRayLineProfile(const Simulation& point, const std::string& symbol, int line,
                                    bool radial) {
  XRayLineProfile profile;
  XRaySums sums;
  // A line number outside 0–2 is clamped to the nearest of the three lines.
  const std::size_t l = static_cast<std::size_t>(std::clamp(line, 0, 2));
  profile.found = SumXRays(point, symbol, radial, sums);
  profile.generatedTotal = sums.generatedTotal[l];
  profile.emittedTotal = sums.emittedTotal[l];
  const char* name = kLineNames[l];
  char title[160];
  std::snprintf(
      title, sizeof title,
      radial ? "Radial XRay Distribution Layer %s of Element %s" : "PRZ Layer %s of Element %s",
      name, symbol.c_str());
  char absorbed[160];
  std::snprintf(absorbed, sizeof absorbed, "Absorbed PRZ Layer %s of Element %s", name,
                symbol.c_str());
  // The x span is divisions × step, so 50 divisions of 20 give a profile from 0 to 1000.
  const double extent = point.xrayDepthDivisions * point.xrayDepthStep;
  for (DataSeries* series : {&profile.generated, &profile.emitted}) {
    series->xExtent = extent;
    series->xLabel = radial ? "Distance (nm)" : "Depth (nm)";
    series->yLabel = "Intensity";
  }
  profile.generated.title = title;
  profile.generated.colour = 0x6060FF;
  profile.generated.values = sums.generated[l];
  profile.emitted.title = absorbed;
  profile.emitted.colour = 0xFF0000;
  profile.emitted.values = sums.emitted[l];
  return profile;
}

std::array<DataSeries, 2> MakeCLByDepth(Simulation& point) {
  std::array<DataSeries, 2> series;
  // Series 0 comes from the grid currently shown and series 1 from point.EnergyGrid; both use
  // deposDivisions and span maximumRange.
  const std::vector<double>& shown = ShownDepositionGrid(point);
  series[0].values = CLByDepth(shown, point.deposDivisions);
  series[1].values = CLByDepth(point.EnergyGrid, point.deposDivisions);
  for (DataSeries& s : series) {
    s.title = "Catholuminescence by Depth";
    s.xLabel = "Depth (nm)";
    s.yLabel = "CL Intensity (%)";
    s.xExtent = point.maximumRange;
  }
  series[0].colour = 0xFF0000;
  series[1].colour = 0x0000FF;
  return series;
}

DataSeries MakeCLByRadius(Simulation& point) {
  DataSeries series;
  series.values = CLByRadius(ShownDepositionGrid(point), point.deposDivisions, point.lateralRange);
  series.title = "Catholuminescence by Radius";
  series.xLabel = "Radius (nm)";
  series.yLabel = "CL Intensity (%)";
  series.colour = 0xFF0000;
  series.xExtent = point.lateralRange;
  return series;
}

namespace {

/// x of line-scan position i is the beam position scanFrom + i × scanStep.
void AtBeamPositions(DataSeries& series, const Simulation& holder) {
  // Spreading Count() × scanStep from scanFrom puts index i at scanFrom + i × scanStep: with
  // scanFrom −100, step 10 and 21 values, index 20 sits at 100.
  series.xOrigin = holder.scanFrom;
  series.xExtent = series.Count() * holder.scanStep;
  series.xLabel = "Position (nm)";
}

}  // namespace

DataSeries MakeBeByPosition(const Simulation& holder, bool sensor) {
  DataSeries series;
  if (sensor) {
    // The detected series stays empty unless the sensor is on and its vector matches beByPosition
    // in length; BeByPositionCopy relies on this when it decides whether to add the detected
    // columns.
    if (holder.useSensor && holder.sensorBeByPosition.size() == holder.beByPosition.size())
      series.values = holder.sensorBeByPosition;
    series.colour = 0x0000FF;
  } else {
    series.values = holder.beByPosition;
    series.colour = 0xFF0000;
  }
  series.title = "BE by position";
  series.yLabel = "BE Coeff";
  AtBeamPositions(series, holder);
  return series;
}

std::array<DataSeries, 3> MakeXRayIntensity(const Simulation& holder, const std::string& symbol) {
  std::array<DataSeries, 3> series;
  static constexpr std::array<std::uint32_t, 3> kColours = {0xFF0000, 0x00FF00, 0x0000FF};
  // A symbol without an entry leaves all three series empty, though still titled and labelled.
  if (const Simulation::LineScanXRay* entry = LineScanXRayOf(holder, symbol)) {
    for (std::size_t l = 0; l < 3; ++l) series[l].values = entry->intensities[l];
  }
  for (std::size_t l = 0; l < 3; ++l) {
    series[l].title = "XRay Intensity of " + symbol;
    series[l].yLabel = "XRay Intensity";
    series[l].colour = kColours[l];
    series[l].graphType = ContinuousLine;
    AtBeamPositions(series[l], holder);
  }
  return series;
}

// The copy form uses %f numbers and ends each row with a newline; the other form uses stream
// formatting, starts each row with a newline and adds one at the end. Where the emitted series is
// shorter, the absorbed column reads 0.
std::string XRayLineText(const XRayLineProfile& profile, bool copy) {
  std::ostringstream out;
  const DataSeries& g = profile.generated;
  const DataSeries& e = profile.emitted;
  const auto number = [&](double v) {
    if (copy) return Fixed(v);
    std::ostringstream text;
    text << v;
    return text.str();
  };
  out << g.title << '\n' << g.xLabel << '\t' << g.yLabel << '\t' << g.yLabel << " Absorbed";
  if (copy) out << '\n';
  const int n = g.Count();
  for (int i = 0; i < n; ++i) {
    const double emitted = i < e.Count() ? e.values[static_cast<std::size_t>(i)] : 0.0;
    if (!copy) out << '\n';
    out << number(g.XOf(i)) << '\t' << number(g.values[static_cast<std::size_t>(i)]) << '\t'
        << number(emitted);
    if (copy) out << '\n';
  }
  if (!copy) out << '\n';
  return out.str();
}

// x comes from the same XOf mapping the graph uses, so exported x values are cell left edges.
std::string SeriesText(const DataSeries& series, bool copy) {
  std::ostringstream out;
  out << series.title << '\n' << series.xLabel << '\t' << series.yLabel << '\n';
  for (int i = 0; i < series.Count(); ++i) {
    const double x = series.XOf(i), v = series.values[static_cast<std::size_t>(i)];
    if (copy)
      out << Fixed(x) << '\t' << Fixed(v) << '\n';
    else
      out << x << '\t' << v << '\n';
  }
  return out.str();
}

// Here x comes from holder.LineScanPosition(i) rather than from XOf, and the detected columns are
// written only when the two series have the same nonzero count.
std::string BeByPositionCopy(const Simulation& holder) {
  const DataSeries be = MakeBeByPosition(holder, false);
  const DataSeries sensor = MakeBeByPosition(holder, true);
  const bool withSensor = sensor.Count() == be.Count() && be.Count() > 0;
  std::string text = be.title;
  if (withSensor) text += "\t\tDetected BE by position";
  text += "\n" + be.xLabel + "\t" + be.yLabel;
  if (withSensor) text += "\t" + be.xLabel + "\t" + be.yLabel;
  text += "\n";
  for (int i = 0; i < be.Count(); ++i) {
    const std::string position = Fixed(holder.LineScanPosition(i));
    text += position + "\t" + Fixed(be.values[static_cast<std::size_t>(i)]);
    if (withSensor)
      text += "\t" + position + "\t" + Fixed(sensor.values[static_cast<std::size_t>(i)]);
    text += "\n";
  }
  return text;
}

// Rows run to the longest of the three lines, and a shorter line reads 0 in the rows it lacks.
std::string XRayIntensityCopy(const Simulation& holder, const std::string& symbol) {
  const std::array<DataSeries, 3> lines = MakeXRayIntensity(holder, symbol);
  std::string text = "Intensity by positon of " + symbol + "\nPosition(nm)\tK\tLIII\tMV\n";
  int count = 0;
  for (const DataSeries& line : lines) count = std::max(count, line.Count());
  for (int i = 0; i < count; ++i) {
    text += Fixed(holder.LineScanPosition(i));
    for (const DataSeries& line : lines)
      text += "\t" + Fixed(i < line.Count() ? line.values[static_cast<std::size_t>(i)] : 0.0);
    text += "\n";
  }
  return text;
}
