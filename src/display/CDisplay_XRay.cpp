/*
 * Plots one-dimensional profiles of a point: X-ray generation and emission by depth or radius,
 * cathodoluminescence by depth and radius, and backscatter and X-ray intensity along a line scan.
 * CDisplay_Series is the common base: Paint shows "No data collected" when Count() is zero and
 * otherwise hands the whole area to the subclass's PaintIn, while DataScale, SetScale and
 * ResetScale keep a ProfileScale in scale_. SetScale also stores the scale in settings->xrayScale,
 * which TakeSharedScale reads back in constructors, so a display made later starts at the last
 * range set. Each subclass builds its DataSeries once, in its constructor, and copies them at
 * paint time to apply the graph look and the scale.
 */
#include "display/CDisplay_XRay.h"

#include <QClipboard>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "display/CDisplay_Graph.h"
#include "display/OptionsGraph.h"
#include "results/DepositionMaps.h"
#include "results/TextExport.h"
#include "simulation/record/simul.h"

namespace {

// The look used when a display has no graph options.
const OptionsGraph kDefaultLook;

std::string SelectedSymbol(const Simulation* settings) {
  // The symbol is read from the settings' character array up to its first null; without settings
  // it is empty.
  return settings != nullptr ? std::string(settings->selectedSymbol.data()) : std::string();
}

/// Plans and paints one series in `area`; the frame only with `withFrame` (a series drawn over
/// another shares its frame). `massDepthOf`: a depth profile's point, for the mass-depth axis.
void PaintSeries(QPainter& painter, DataSeries& series, int graphType, const QRectF& area,
                 bool withFrame, const Simulation* massDepthOf = nullptr) {
  GraphPlan plan = PlanSeries(area.x(), area.y(), area.width(), area.height(), series, graphType);
  // The mass-depth axis is added to the plan after it is made, so it is laid over the ordinary
  // axes.
  if (massDepthOf != nullptr) PlanMassDepthAxis(plan, series, *massDepthOf);
  PaintGraphPlan(painter, plan, RgbColour(series.colour), area, withFrame);
}

struct LegendItem {
  std::uint32_t colour;
  QString text;
};

/// A legend: for each item a filled box of `box` size, the first at `at` and each next `step`
/// lower, with its text beside it. The whole legend moves left when its longest text would run
/// past the right of `area`.
void DrawLegend(QPainter& painter, const QRectF& area, QPointF at, QSizeF box, double step,
                const std::vector<LegendItem>& items, const QFont& font) {
  const QFontMetrics metrics(font);
  double widest = 0;
  for (const LegendItem& item : items)
    widest = std::max<double>(widest, metrics.horizontalAdvance(item.text));
  // Example: at.x 300, box 20 wide, longest text 100 and area right edge 400 give 300 + 20 + 2 +
  // 100 - 398 = 24, so the legend moves to 276; it never moves left of area.left + 2.
  const double overflow = at.x() + box.width() + 2 + widest - (area.right() - 2);
  if (overflow > 0) at.setX(std::max(area.left() + 2, at.x() - overflow));
  painter.setFont(font);
  for (const LegendItem& item : items) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(RgbColour(item.colour));
    painter.drawRect(QRectF(at, box));
    painter.setBrush(Qt::NoBrush);
    // The text's top lines up with the top of its box, two pixels right of it.
    painter.drawText(QPointF(at.x() + box.width() + 2, at.y() + metrics.ascent()), item.text);
    at.setY(at.y() + step);
  }
}

double LargestValue(const DataSeries& series) {
  double largest = 0.0;
  // The search starts at 0, so an empty series, or one with no positive value, gives 0.
  for (double v : series.values) largest = std::max(largest, v);
  return largest;
}

}  // namespace

// ---- the family ----

CDisplay_Series::CDisplay_Series(Simulation* resultsIn, Simulation* settingsIn,
                                 OptionsGraph* options, int width, int height)
    : CDisplay(resultsIn, settingsIn, width, height), options_(options) {}

const OptionsGraph& CDisplay_Series::Options() const {
  // A reference to the static default look when no options were given.
  return options_ != nullptr ? *options_ : kDefaultLook;
}

void CDisplay_Series::TakeSharedScale() {
  // Only reads the shared scale; nothing is written back.
  if (settings != nullptr) scale_ = settings->xrayScale;
}

void CDisplay_Series::BeginRun(QPainter* /*surface*/) {
  // The picture is cleared only once the point has simulated electrons.
  if (results != nullptr && results->electronsSimulated > 0) ClearPicture();
}

void CDisplay_Series::CopyData(QClipboard& clipboard) {
  const std::string text = ClipboardText();
  // An empty text leaves the clipboard as it was.
  if (!text.empty()) clipboard.setText(QString::fromStdString(text));
}

void CDisplay_Series::ResetScale(Simulation& /*simulation*/) {
  // The argument is not used: the scale is rebuilt from the display's own data and shared through
  // SetScale.
  SetScale(DataScale());
}

void CDisplay_Series::SetScale(const ProfileScale& scale) {
  scale_ = scale;
  // Written to the settings so that displays built later take it up through TakeSharedScale.
  if (settings != nullptr) settings->xrayScale = scale;
}

void CDisplay_Series::Paint(QPainter& painter, int width, int height) {
  if (Count() == 0) {
    // A point that did not collect this profile (X-rays or the deposition grid off, or no line
    // scan) says so, as the histograms' graphs do.
    painter.setPen(Qt::darkGray);
    // Integer arithmetic: a height of 300 gives 4200 / 500 = 8 pixels.
    painter.setFont(DisplayFont(static_cast<int>(height * 14 / 500)));
    painter.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, "No data collected");
    return;
  }
  PaintIn(painter, QRectF(0, 0, width, height));
}

// ---- one line ----

CDisplay_XRay::CDisplay_XRay(Simulation* resultsIn, Simulation* settingsIn, OptionsGraph* options,
                             int line, int width, int height, const std::string& symbol)
    : CDisplay_XRay(resultsIn, settingsIn, options, line, width, height, symbol, false) {}

CDisplay_XRay::CDisplay_XRay(Simulation* resultsIn, Simulation* settingsIn, OptionsGraph* options,
                             int line, int width, int height, const std::string& symbol,
                             bool radial)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height), radial_(radial) {
  // An empty symbol falls back to the element selected in the settings.
  const std::string element = symbol.empty() ? SelectedSymbol(settings) : symbol;
  // Without results the profile stays default and Count() is zero, so Paint shows the empty
  // message.
  if (results != nullptr) profile_ = MakeXRayLineProfile(*results, element, line, radial_);
  // The starting scale is the shared one, not one computed from this profile's data.
  TakeSharedScale();
}

CDisplay_XRayRadial::CDisplay_XRayRadial(Simulation* resultsIn, Simulation* settingsIn,
                                         OptionsGraph* options, int line, int width, int height,
                                         const std::string& symbol)
    : CDisplay_XRay(resultsIn, settingsIn, options, line, width, height, symbol, true) {}

void CDisplay_XRay::BeginRun(QPainter* surface) {
  CDisplay_Series::BeginRun(surface);
  // Once electrons exist the profile is repainted into the cleared picture.
  if (results != nullptr && results->electronsSimulated > 0) Render(nullptr, false);
}

double CDisplay_XRay::Extent() const {
  // The wider of the two series sets the extent, so neither is cut off.
  return std::max(profile_.generated.xExtent, profile_.emitted.xExtent);
}

int CDisplay_XRay::Count() const {
  // Count is the longer of the two series; zero only when both are empty.
  return std::max(profile_.generated.Count(), profile_.emitted.Count());
}

ProfileScale CDisplay_XRay::DataScale() const {
  return FullScale(Count(), Extent(),
                   std::max(LargestValue(profile_.generated), LargestValue(profile_.emitted)));
}

void CDisplay_XRay::PaintIn(QPainter& painter, const QRectF& area) {
  const double X = area.x(), Y = area.y(), w = area.width(), h = area.height();
  const QFont font = DisplayFont(static_cast<int>(h * 14 / 500));
  // The radial graph labels its series without totals; the depth graph shows each total to two
  // decimals.
  const QString generated =
      radial_ ? QString("Non-Absorbed")
              : QString::asprintf("Non-Absorbed Intensity:%.2f", profile_.generatedTotal);
  const QString emitted = radial_
                              ? QString("Absorbed")
                              : QString::asprintf("Absorbed Intensity:%.2f", profile_.emittedTotal);
  // The legend starts three fifths across and one fifth down: in a 500 by 400 area at the origin
  // it is at (300, 80), with boxes 25 by 20 and items 40 apart.
  DrawLegend(painter, area, {X + 3 * w / 5, Y + h / 5}, {w / 20, h / 20}, h / 10,
             {{0x0000FF, generated}, {0xFF0000, emitted}}, font);
  const OptionsGraph& look = Options();
  // Copies, so the look and scale applied here never change the stored profile.
  DataSeries first = profile_.generated;
  DataSeries second = profile_.emitted;
  for (DataSeries* series : {&first, &second}) {
    series->TakeLook(look);
    series->SetScale(scale_);
    // φ(ρz) is read in mass depth as much as in nm: a second axis along the top gives it.
    if (!radial_) series->topAxisSpace = static_cast<int>(h * 14 / 500) + 10;
  }
  second.title.clear();
  // The first series draws the frame and, in depth mode, the mass-depth axis of the results point;
  // the second is drawn into the same frame.
  PaintSeries(painter, first, look.graphType, area, true, radial_ ? nullptr : results);
  PaintSeries(painter, second, look.graphType, area, false);
}

void CDisplay_XRay::ExportData(std::ostream& out, int /*flags*/) {
  // The same profile text as the clipboard, but not in its copy form.
  out << XRayLineText(profile_, false);
}

std::string CDisplay_XRay::ClipboardText() {
  // A line the point has no data for gives an empty string.
  return profile_.found ? XRayLineText(profile_, true) : std::string();
}

// ---- the three lines of an element ----

CDisplay_XRay_Full::CDisplay_XRay_Full(Simulation* resultsIn, Simulation* settingsIn,
                                       OptionsGraph* options, int width, int height)
    : CDisplay_XRay_Full(resultsIn, settingsIn, options, width, height, false) {}

CDisplay_XRay_Full::CDisplay_XRay_Full(Simulation* resultsIn, Simulation* settingsIn,
                                       OptionsGraph* options, int width, int height, bool radial)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height),
      radial_(radial),
      symbol_(SelectedSymbol(settingsIn)) {
  // Each of the three lines gets a child display of its own; their 1 by 1 size does not matter
  // because only their PaintIn is used, with an area given each time.
  for (int line = 0; line < 3; ++line) {
    if (radial_) {
      lines_[static_cast<std::size_t>(line)] = std::make_unique<CDisplay_XRayRadial>(
          resultsIn, settingsIn, options, line, 1, 1, symbol_);
    } else {
      lines_[static_cast<std::size_t>(line)] =
          std::make_unique<CDisplay_XRay>(resultsIn, settingsIn, options, line, 1, 1, symbol_);
    }
  }
  // Taken after the children are built, so the parent starts on the shared range like them.
  TakeSharedScale();
}

CDisplay_XRayRadial_Full::CDisplay_XRayRadial_Full(Simulation* resultsIn, Simulation* settingsIn,
                                                   OptionsGraph* options, int width, int height)
    : CDisplay_XRay_Full(resultsIn, settingsIn, options, width, height, true) {}

std::vector<int> CDisplay_XRay_Full::DrawnLines() const {
  std::vector<int> drawn;
  for (int line = 0; line < 3; ++line) {
    // Only lines the children report as present are stacked.
    if (lines_[static_cast<std::size_t>(line)]->Present()) drawn.push_back(line);
  }
  if (drawn.empty()) drawn.push_back(0);  // the empty axes of K say that nothing was generated
  return drawn;
}

void CDisplay_XRay_Full::BeginRun(QPainter* surface) {
  CDisplay_Series::BeginRun(surface);
  // Each child clears and repaints its own picture; the parent's picture is cleared separately.
  for (auto& line : lines_) line->BeginRun(nullptr);
}

double CDisplay_XRay_Full::Extent() const {
  double extent = 0;
  // The widest extent of the three lines, so all rows share one axis range.
  for (const auto& line : lines_) extent = std::max(extent, line->Extent());
  return extent;
}

int CDisplay_XRay_Full::Count() const {
  int count = 0;
  for (const auto& line : lines_) count = std::max(count, line->Count());
  return count;
}

ProfileScale CDisplay_XRay_Full::DataScale() const {
  double largest = 0;
  for (const auto& line : lines_) {
    const XRayLineProfile& p = line->Profile();
    // The largest value over both series of every line, so one scale fits all three.
    largest = std::max({largest, LargestValue(p.generated), LargestValue(p.emitted)});
  }
  return FullScale(Count(), Extent(), largest);
}

void CDisplay_XRay_Full::SetScale(const ProfileScale& scale) {
  CDisplay_Series::SetScale(scale);
  // Each child gets the same scale and, through the base, writes it to the settings again.
  for (auto& line : lines_) line->SetScale(scale);
}

void CDisplay_XRay_Full::PaintIn(QPainter& painter, const QRectF& area) {
  const std::vector<int> drawn = DrawnLines();
  // Rows share the height equally: two drawn lines in 600 pixels get 300 each.
  const double h = area.height() / static_cast<double>(drawn.size());
  for (std::size_t row = 0; row < drawn.size(); ++row) {
    CDisplay_XRay& line = *lines_[static_cast<std::size_t>(drawn[row])];
    // The parent's scale is pushed to each child before it paints, so children built with an older
    // shared scale still match.
    line.SetScale(scale_);
    line.PaintIn(painter,
                 QRectF(area.x(), area.y() + h * static_cast<double>(row), area.width(), h));
  }
}

void CDisplay_XRay_Full::ExportData(std::ostream& out, int /*flags*/) {
  // Without results nothing is written.
  if (results != nullptr) WriteXRayText(out, *results, symbol_, radial_);
}

std::string CDisplay_XRay_Full::ClipboardText() {
  if (results == nullptr) return "";
  std::ostringstream text;
  XRayBlockHeading heading;
  heading.title = radial_ ? "Radial Distribution of " : "PRZ of ";
  heading.copy = true;
  // An empty string when WriteXRayBlock reports that it wrote nothing.
  return WriteXRayBlock(text, *results, symbol_, radial_, heading) ? text.str() : "";
}

// ---- every element ----

CDisplay_XRayAll::CDisplay_XRayAll(Simulation* resultsIn, Simulation* settingsIn,
                                   OptionsGraph* options, int width, int height)
    : CDisplay_XRayAll(resultsIn, settingsIn, options, width, height, false) {}

CDisplay_XRayAll::CDisplay_XRayAll(Simulation* resultsIn, Simulation* settingsIn,
                                   OptionsGraph* options, int width, int height, bool radial)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height), radial_(radial) {
  if (results == nullptr) return;
  // Every element of the point is tried; only those with data are kept.
  for (const std::string& symbol : ElementSymbols(*results)) {
    std::array<XRayLineProfile, 3> lines;
    for (int line = 0; line < 3; ++line)
      lines[static_cast<std::size_t>(line)] = MakeXRayLineProfile(*results, symbol, line, radial_);
    if (!lines[0].found) continue;  // an element without X-ray arrays has nothing to draw
    symbols_.push_back(symbol);
    // symbols_ and profiles_ grow together, so index e in one always matches index e in the other.
    profiles_.push_back(std::move(lines));
  }
  TakeSharedScale();
}

CDisplay_XRayRadialAll::CDisplay_XRayRadialAll(Simulation* resultsIn, Simulation* settingsIn,
                                               OptionsGraph* options, int width, int height)
    : CDisplay_XRayAll(resultsIn, settingsIn, options, width, height, true) {}

double CDisplay_XRayAll::Extent() const {
  double extent = 0;
  for (const auto& lines : profiles_) {
    // In this view only the emitted series count towards extent, length and height.
    for (const XRayLineProfile& p : lines) extent = std::max(extent, p.emitted.xExtent);
  }
  return extent;
}

int CDisplay_XRayAll::Count() const {
  int count = 0;
  for (const auto& lines : profiles_) {
    for (const XRayLineProfile& p : lines) count = std::max(count, p.emitted.Count());
  }
  return count;
}

ProfileScale CDisplay_XRayAll::DataScale() const {
  double largest = 0;
  for (const auto& lines : profiles_) {
    for (const XRayLineProfile& p : lines) largest = std::max(largest, LargestValue(p.emitted));
  }
  return FullScale(Count(), Extent(), largest);
}

void CDisplay_XRayAll::SetScale(const ProfileScale& scale) {
  CDisplay_Series::SetScale(scale);
  // From now on every element is drawn on this one scale.
  userScale_ = true;
}

void CDisplay_XRayAll::ResetScale(Simulation& simulation) {
  CDisplay_Series::ResetScale(simulation);
  // Back to each element on its own height.
  userScale_ = false;
}

void CDisplay_XRayAll::PaintIn(QPainter& painter, const QRectF& area) {
  const int m = SquareGridSide(static_cast<int>(symbols_.size()));
  // The area is split into an m by m grid of equal cells.
  const double cw = area.width() / m, ch = area.height() / m;
  const OptionsGraph& look = Options();
  const QFont font = DisplayFont(static_cast<int>(ch * 14 / 500));
  for (std::size_t e = 0; e < symbols_.size(); ++e) {
    const QRectF cell(area.x() + cw * static_cast<double>(e % static_cast<std::size_t>(m)),
                      area.y() + ch * static_cast<double>(e / static_cast<std::size_t>(m)), cw, ch);
    std::vector<std::size_t> drawn;
    double largest = 0;
    for (std::size_t l = 0; l < 3; ++l) {
      // Lines with no emitted total are left out of the drawing and of the legend.
      if (profiles_[e][l].emittedTotal == 0) continue;
      drawn.push_back(l);
      largest = std::max(largest, LargestValue(profiles_[e][l].emitted));
    }
    // Each element on its own height unless the user set a range for all of them.
    ProfileScale scale = userScale_ ? scale_
                                    : FullScale(profiles_[e][0].emitted.Count(),
                                                profiles_[e][0].emitted.xExtent, largest);
    bool frame = true;
    for (const std::size_t l : drawn.empty() ? std::vector<std::size_t>{0} : drawn) {
      DataSeries series = profiles_[e][l].emitted;
      series.TakeLook(look);
      series.SetScale(scale);
      series.title = symbols_[e];
      series.yLabel = "XRay Intensity";
      // Each line keeps its own colour by index, whatever else is drawn.
      series.colour = kLineColours[l];
      PaintSeries(painter, series, drawn.empty() ? kNoDataGraph : ContinuousLine, cell, frame);
      // Only the first series of an element draws the frame; the rest are laid over it.
      frame = false;
    }
    std::vector<LegendItem> items;
    for (const std::size_t l : drawn) items.push_back({kLineColours[l], kLineNames[l]});
    // The legend starts 18/25 across and 1/6 down the cell, items 1.6 box heights apart.
    DrawLegend(painter, cell, {cell.x() + cw * 18 / 25, cell.y() + ch / 6}, {cw / 25, ch / 25},
               ch / 25 * 1.6, items, font);
  }
}

void CDisplay_XRayAll::ExportData(std::ostream& out, int /*flags*/) {
  if (results == nullptr) return;
  XRayBlockHeading heading;
  heading.title = radial_ ? "XRay Radial of " : "PRZ of ";
  // Totals are written only for depth profiles.
  heading.totals = !radial_;
  for (const std::string& symbol : symbols_)
    WriteXRayBlock(out, *results, symbol, radial_, heading);
}

std::string CDisplay_XRayAll::ClipboardText() {
  if (results == nullptr) return "";
  std::ostringstream text;
  XRayBlockHeading heading;
  heading.title = radial_ ? "XRay Radial of " : "PRZ of ";
  // The copy form has no totals line.
  heading.copy = true;
  for (const std::string& symbol : symbols_)
    WriteXRayBlock(text, *results, symbol, radial_, heading);
  return text.str();
}

// ---- cathodoluminescence ----

CDisplay_CLZ::CDisplay_CLZ(Simulation* resultsIn, Simulation* settingsIn, OptionsGraph* options,
                           int width, int height)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height) {
  if (results == nullptr) return;
  // The diffused data follows the current diffusion settings before the series are built from it.
  if (settings != nullptr) FollowDiffusionSettings(*results, *settings);
  series_ = MakeCLByDepth(*results);
  // The scale comes from this point's data rather than from the shared X-ray scale.
  scale_ = DataScale();
}

double CDisplay_CLZ::Extent() const {
  // The extent is taken from the first series.
  return series_[0].xExtent;
}

int CDisplay_CLZ::Count() const {
  return std::max(series_[0].Count(), series_[1].Count());
}

ProfileScale CDisplay_CLZ::DataScale() const {
  return FullScale(Count(), Extent(), std::max(LargestValue(series_[0]), LargestValue(series_[1])));
}

void CDisplay_CLZ::PaintIn(QPainter& painter, const QRectF& area) {
  const OptionsGraph& look = Options();
  bool frame = true;
  for (DataSeries series : series_) {
    series.TakeLook(look);
    series.SetScale(scale_);
    // Both series are drawn with the same type; only the first draws the frame.
    PaintSeries(painter, series, Count() > 0 ? look.graphType : kNoDataGraph, area, frame);
    frame = false;
  }
}

std::string CDisplay_CLZ::Text(bool copy) {
  if (Count() == 0) return "";
  std::string text = SeriesText(series_[0], copy);
  // The second series is written only when the point ran with diffusion.
  if (results != nullptr && results->diffusionEnabled) text += SeriesText(series_[1], copy);
  return text;
}

void CDisplay_CLZ::ExportData(std::ostream& out, int /*flags*/) {
  out << Text(false);
}

std::string CDisplay_CLZ::ClipboardText() {
  return Text(true);
}

CDisplay_CLR::CDisplay_CLR(Simulation* resultsIn, Simulation* settingsIn, OptionsGraph* options,
                           int width, int height)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height) {
  if (results == nullptr) return;
  if (settings != nullptr) FollowDiffusionSettings(*results, *settings);
  series_ = MakeCLByRadius(*results);
  // As for depth: the scale comes from the data, not from the shared setting.
  scale_ = DataScale();
}

double CDisplay_CLR::Extent() const {
  return series_.xExtent;
}

int CDisplay_CLR::Count() const {
  return series_.Count();
}

ProfileScale CDisplay_CLR::DataScale() const {
  return FullScale(Count(), Extent(), LargestValue(series_));
}

void CDisplay_CLR::PaintIn(QPainter& painter, const QRectF& area) {
  DataSeries series = series_;
  series.TakeLook(Options());
  series.SetScale(scale_);
  // With no data the no-data graph type still draws the frame.
  PaintSeries(painter, series, Count() > 0 ? Options().graphType : kNoDataGraph, area, true);
}

void CDisplay_CLR::ExportData(std::ostream& out, int /*flags*/) {
  // Nothing is written for an empty series.
  if (Count() > 0) out << SeriesText(series_, false);
}

std::string CDisplay_CLR::ClipboardText() {
  return Count() > 0 ? SeriesText(series_, true) : "";
}

// ---- line scans ----

CDisplay_BECoeff::CDisplay_BECoeff(Simulation* resultsIn, Simulation* settingsIn,
                                   OptionsGraph* options, int width, int height)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height) {
  if (results != nullptr) {
    series_ = MakeBeByPosition(*results, false);
    // One series for all backscattered electrons and one for those the sensor detected.
    sensor_ = MakeBeByPosition(*results, true);
  }
  TakeSharedScale();
}

void CDisplay_BECoeff::BeginRun(QPainter* surface) {
  CDisplay_Series::BeginRun(surface);
  // Repainted at the start of each run once electrons exist, like the single X-ray line.
  if (results != nullptr && results->electronsSimulated > 0) Render(nullptr, false);
}

double CDisplay_BECoeff::Extent() const {
  return series_.xExtent;
}

int CDisplay_BECoeff::Count() const {
  return series_.Count();
}

ProfileScale CDisplay_BECoeff::DataScale() const {
  // Up to the last position reached: a scan stopped early leaves zeros after it.
  int end = Count();
  while (end > 0 && series_.values[static_cast<std::size_t>(end - 1)] == 0) --end;
  // A series of all zeros keeps its full length.
  if (end == 0) end = Count();
  ProfileScale scale =
      FullScale(Count(), Extent(), std::max(LargestValue(series_), LargestValue(sensor_)));
  // The height scale still uses all values; only the end index is cut back.
  scale.endIndex = end;
  return scale;
}

void CDisplay_BECoeff::PaintIn(QPainter& painter, const QRectF& area) {
  const double X = area.x(), Y = area.y(), w = area.width(), h = area.height();
  const QFont font = DisplayFont(static_cast<int>(h * 14 / 500));
  // The detected series is drawn and listed only when it matches the scan's length and is not
  // empty.
  const bool sensor = sensor_.Count() == series_.Count() && sensor_.Count() > 0;
  std::vector<LegendItem> items = {{0xFF0000, "Backscattered Electrons"}};
  if (sensor) items.push_back({0x0000FF, "Detected Backscattered Electrons"});
  DrawLegend(painter, area, {X + 3 * w / 5, Y + h / 10}, {w / 20, h / 20}, h / 10, items, font);
  const OptionsGraph& look = Options();
  // With no data both series use the no-data graph type.
  const int type = Count() > 0 ? look.graphType : kNoDataGraph;
  DataSeries be = series_;
  be.TakeLook(look);
  be.SetScale(scale_);
  PaintSeries(painter, be, type, area, true);
  if (sensor) {
    DataSeries detected = sensor_;
    detected.TakeLook(look);
    detected.SetScale(scale_);
    PaintSeries(painter, detected, type, area, false);
  }
}

void CDisplay_BECoeff::ExportData(std::ostream& out, int /*flags*/) {
  // Written only when the scan has positions.
  if (results != nullptr && Count() > 0) WriteBeByPositionText(out, *results);
}

std::string CDisplay_BECoeff::ClipboardText() {
  return results != nullptr && Count() > 0 ? BeByPositionCopy(*results) : "";
}

CDisplay_XRay_Intensity::CDisplay_XRay_Intensity(Simulation* resultsIn, Simulation* settingsIn,
                                                 OptionsGraph* options, int width, int height)
    : CDisplay_Series(resultsIn, settingsIn, options, width, height),
      symbol_(SelectedSymbol(settingsIn)) {
  // The series are built for the element selected in the settings when the display is made.
  if (results != nullptr) series_ = MakeXRayIntensity(*results, symbol_);
  TakeSharedScale();
}

double CDisplay_XRay_Intensity::Extent() const {
  double extent = 0;
  for (const DataSeries& s : series_) extent = std::max(extent, s.xExtent);
  return extent;
}

int CDisplay_XRay_Intensity::Count() const {
  // The longest of the three lines.
  return std::max({series_[0].Count(), series_[1].Count(), series_[2].Count()});
}

ProfileScale CDisplay_XRay_Intensity::DataScale() const {
  double largest = 0;
  for (const DataSeries& s : series_) largest = std::max(largest, LargestValue(s));
  return FullScale(Count(), Extent(), largest);
}

void CDisplay_XRay_Intensity::PaintIn(QPainter& painter, const QRectF& area) {
  const double X = area.x(), Y = area.y(), w = area.width(), h = area.height();
  const QFont font = DisplayFont(static_cast<int>(h * 14 / 500));
  std::vector<LegendItem> items;
  // The legend uses the colours stored in the series, one item per line, even for lines with no
  // data.
  for (std::size_t l = 0; l < 3; ++l) items.push_back({series_[l].colour, kLineNames[l]});
  DrawLegend(painter, area, {X + 4 * w / 5, Y + h / 5}, {w / 40, h / 40}, h / 20, items, font);
  bool frame = true;
  for (DataSeries series : series_) {
    series.TakeLook(Options());
    series.SetScale(scale_);
    // Empty series after the first are skipped; the first is drawn even when empty so the frame is
    // always there.
    if (series.Count() == 0 && !frame) continue;
    // Series with data are always drawn as continuous lines, whatever graph type the options hold.
    PaintSeries(painter, series, series.Count() > 0 ? ContinuousLine : kNoDataGraph, area, frame);
    frame = false;
  }
}

void CDisplay_XRay_Intensity::ExportData(std::ostream& out, int /*flags*/) {
  if (results != nullptr) WriteXRayIntensityText(out, *results, symbol_);
}

std::string CDisplay_XRay_Intensity::ClipboardText() {
  // An empty string when there are no results or no data.
  return results != nullptr && Count() > 0 ? XRayIntensityCopy(*results, symbol_) : "";
}
