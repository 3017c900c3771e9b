/*
 * Result displays keep an off-screen RGB32 picture of at least 1×1 pixels, cleared to white with a
 * black outline. Render redraws through the virtual Paint, either into that picture or straight
 * onto a given surface, and Draw copies the picture to the view at the display's offset.
 * Subclasses override Paint and BeginRun. MakeDisplay picks the class for a display code, falling
 * back to a framed picture named by SectionName, and PaintFramePlan draws precomputed frame lines
 * and labels.
 */
#include "display/CDisplay.h"

#include <QPainter>

#include <algorithm>

#include "display/CDisplay_DEpos.h"
#include "display/CDisplay_Graph.h"
#include "display/CDisplay_Trajectories.h"
#include "display/CDisplay_XRay.h"
#include "display/SectionTree.h"
#include "display/TrajectoryGeometry.h"
#include "results/Distribution.h"
#include "simulation/record/simul.h"

// Sizes are raised to at least 1, so a zero or negative view size still gives a usable picture.
CDisplay::CDisplay(Simulation* resultsIn, Simulation* settingsIn, int width, int height)
    : results(resultsIn),
      settings(settingsIn),
      picture_(std::max(1, width), std::max(1, height), QImage::Format_RGB32),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {
  // Framing here means a Draw before the first Render already shows the empty frame.
  ClearPicture();
}

CDisplay::~CDisplay() = default;

void CDisplay::Draw(QPainter& surface, int x0, int y0) {
  // The picture's own offset (x, y) is added to the caller's origin; a released (null) picture
  // draws nothing.
  if (!picture_.isNull()) surface.drawImage(x0 + x, y0 + y, picture_);
}

void CDisplay::BeginRun(QPainter* /*surface*/) {
  ClearPicture();
}

int CDisplay::AddTrajectory(QPainter* /*surface*/, const Trajectory& /*trajectory*/) {
  return 0;
}

// With its own surface the display is framed and painted at that surface's origin and picture_ is
// left unchanged. Otherwise the off-screen picture is cleared and repainted.
void CDisplay::Render(QPainter* surface, bool ownSurface) {
  if (ownSurface && surface != nullptr) {
    Frame(*surface, width_, height_);
    Paint(*surface, width_, height_);
    return;
  }
  if (picture_.isNull()) return;
  ClearPicture();
  // The painter ends when this function returns, so the picture is complete before the next Draw.
  QPainter painter(&picture_);
  Paint(painter, width_, height_);
}

void CDisplay::Release(QPainter* /*surface*/) {
  // A null image makes later Render, ClearPicture and Draw calls do nothing.
  picture_ = QImage();
}

void CDisplay::ExportData(std::ostream& /*out*/, int /*flags*/) {}

void CDisplay::CopyData(QClipboard& /*clipboard*/) {}

bool CDisplay::EditScale(Simulation& /*simulation*/) {
  return false;
}

void CDisplay::ResetScale(Simulation& /*simulation*/) {}

void CDisplay::Paint(QPainter& /*painter*/, int /*width*/, int /*height*/) {}

void CDisplay::ClearPicture() {
  if (picture_.isNull()) return;
  QPainter painter(&picture_);
  Frame(painter, width_, height_);
}

// A pen width of 0 draws a one-pixel line, and the rectangle ends at width - 1 so the outline
// stays inside: for 100 × 80 it covers columns 0 to 99.
void CDisplay::Frame(QPainter& painter, int width, int height) {
  painter.fillRect(0, 0, width, height, Qt::white);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, width - 1, height - 1);
}

CDisplay_Empty::CDisplay_Empty(Simulation* resultsIn, Simulation* settingsIn, int width, int height,
                               QString section)
    : CDisplay(resultsIn, settingsIn, width, height), section_(std::move(section)) {
  // Render runs in the derived constructor, so this class's Paint draws the name.
  Render(nullptr, false);
}

void CDisplay_Empty::BeginRun(QPainter* /*surface*/) {
  // Each run repaints the name instead of leaving a blank frame.
  Render(nullptr, false);
}

void CDisplay_Empty::Paint(QPainter& painter, int width, int /*height*/) {
  painter.setPen(QColor(96, 96, 96));
  // The name sits in a strip 24 pixels tall, 8 pixels in from each side.
  painter.drawText(QRect(8, 6, width - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, section_);
}

CDisplay_Other::CDisplay_Other(Simulation* resultsIn, Simulation* settingsIn, int width, int height)
    : CDisplay(resultsIn, settingsIn, width, height) {
  Render(nullptr, false);
}

void CDisplay_Other::BeginRun(QPainter* /*surface*/) {
  // The picture is blanked only once the shown point has simulated electrons; otherwise the
  // message stays.
  if (results != nullptr && results->electronsSimulated > 0 && !picture_.isNull())
    picture_.fill(Qt::white);
}

void CDisplay_Other::ExportData(std::ostream& out, int /*flags*/) {
  out << "NULL\n";
}

void CDisplay_Other::Paint(QPainter& painter, int width, int height) {
  // This fill covers the outline drawn by ClearPicture.
  painter.fillRect(0, 0, width, height, Qt::white);
  painter.setPen(Qt::black);
  const QString text = "Sorry, no display during calculation!";
  const QFontMetrics metrics(painter.font());
  const int textWidth = metrics.horizontalAdvance(text);
  // Centred horizontally (width 400, text 200 gives x 100); the baseline half an ascent below the
  // middle roughly centres the text vertically.
  painter.drawText(width / 2 - textWidth / 2, height / 2 + metrics.ascent() / 2, text);
}

QString SectionName(int code, const Simulation& settings) {
  const QString symbol = QString::fromLatin1(settings.selectedSymbol.data());
  // Histogram titles are checked first, so a code with one never reaches the switch.
  if (const char* histogram = HistogramTitleOfCode(code)) return histogram;
  switch (code) {
    case TrajectoriesCode:
      return "Trajectories";
    case DistributionCode:
      return "Distribution";
    case EnergyByPositionCode:
      return "Energy by Position";
    case CLByZCode:
      return "CL by Z";
    case CLByRCode:
      return "CL by R";
    case BEByPositionCode:
      return "BE by Position";
    case XRayIntensityCode:
      return "XRay Intensity " + symbol;
    case XRayAllCode:
      return "X-Ray";
    case XRayElementCode:
      return "X-Ray " + symbol;
    case XRayKCode:
      return "X-Ray " + symbol + " K";
    case XRayLIIICode:
      return "X-Ray " + symbol + " LIII";
    case XRayMVCode:
      return "X-Ray " + symbol + " MV";
    case XRayRadialAllCode:
      return "X-Ray Radial Distribution";
    case XRayRadialElementCode:
      return "X-Ray Radial Distribution " + symbol;
    case XRayRadialKCode:
      return "X-Ray Radial Distribution " + symbol + " K";
    case XRayRadialLIIICode:
      return "X-Ray Radial Distribution " + symbol + " LIII";
    case XRayRadialMVCode:
      return "X-Ray Radial Distribution " + symbol + " MV";
    default:
      return QString();
  }
}

std::unique_ptr<CDisplay> MakeDisplay(int code, Simulation* resultsIn, Simulation* settingsIn,
                                      OptionsGraph* graphOptions, int width, int height) {
  // Other, Trajectories and the graph codes need no settings. The graphs also need graphOptions;
  // without them they fall through to the empty-picture path.
  if (code == OtherCode)
    return std::make_unique<CDisplay_Other>(resultsIn, settingsIn, width, height);
  if (code == TrajectoriesCode)
    return std::make_unique<CDisplay_Trajectories>(resultsIn, settingsIn, width, height);
  if (code == DistributionCode && graphOptions != nullptr)
    return std::make_unique<CDisplay_GraphAll>(resultsIn, settingsIn, graphOptions, width, height);
  if ((HistogramSlotOfCode(code) >= 0 || code == CollisionsCode) && graphOptions != nullptr)
    return std::make_unique<CDisplay_Graph>(resultsIn, settingsIn, graphOptions, code, width,
                                            height);
  // SectionName reads the settings, so without them there is nothing to make.
  if (settingsIn == nullptr) return nullptr;
  if (resultsIn != nullptr) {
    switch (code) {
      case EnergyByPositionCode:
        // Element 4 of energyByPosition equal to 1 selects the XY variant.
        if (settingsIn->energyByPosition[4] == 1)
          return std::make_unique<CDisplay_DEposXY>(resultsIn, settingsIn, width, height);
        return std::make_unique<CDisplay_DEpos>(resultsIn, settingsIn, width, height);
      case CLByZCode:
        return std::make_unique<CDisplay_CLZ>(resultsIn, settingsIn, graphOptions, width, height);
      case CLByRCode:
        return std::make_unique<CDisplay_CLR>(resultsIn, settingsIn, graphOptions, width, height);
      case BEByPositionCode:
        return std::make_unique<CDisplay_BECoeff>(resultsIn, settingsIn, graphOptions, width,
                                                  height);
      case XRayIntensityCode:
        return std::make_unique<CDisplay_XRay_Intensity>(resultsIn, settingsIn, graphOptions, width,
                                                         height);
      case XRayAllCode:
        return std::make_unique<CDisplay_XRayAll>(resultsIn, settingsIn, graphOptions, width,
                                                  height);
      case XRayElementCode:
        return std::make_unique<CDisplay_XRay_Full>(resultsIn, settingsIn, graphOptions, width,
                                                    height);
      case XRayKCode:
      case XRayLIIICode:
      case XRayMVCode:
        // The offset from XRayKCode is passed as the line index, 0 for K.
        return std::make_unique<CDisplay_XRay>(resultsIn, settingsIn, graphOptions,
                                               code - XRayKCode, width, height);
      case XRayRadialAllCode:
        return std::make_unique<CDisplay_XRayRadialAll>(resultsIn, settingsIn, graphOptions, width,
                                                        height);
      case XRayRadialElementCode:
        return std::make_unique<CDisplay_XRayRadial_Full>(resultsIn, settingsIn, graphOptions,
                                                          width, height);
      case XRayRadialKCode:
      case XRayRadialLIIICode:
      case XRayRadialMVCode:
        return std::make_unique<CDisplay_XRayRadial>(resultsIn, settingsIn, graphOptions,
                                                     code - XRayRadialKCode, width, height);
      default:
        break;
    }
  }
  // Without a point to show, a section's display is its framed empty picture; codes of no
  // section show nothing.
  const QString name = SectionName(code, *settingsIn);
  // Codes that neither build a display nor have a section name give null.
  if (name.isEmpty()) return nullptr;
  return std::make_unique<CDisplay_Empty>(resultsIn, settingsIn, width, height, name);
}

QFont DisplayFont(int pixels) {
  QFont font("DejaVu Sans");
  font.setBold(true);
  // Pixel sizes below 8 are raised to 8, so 5 gives 8.
  font.setPixelSize(std::max(8, pixels));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void PaintFramePlan(QPainter& painter, const FramePlan& plan, const QFont& font, int width) {
  painter.setFont(font);
  // Lines are drawn without antialiasing so one-pixel lines stay sharp; only the text is
  // antialiased.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const FrameLine& line : plan.lines) {
    // Any style other than Dotted or Dashed draws solid.
    const Qt::PenStyle style = line.style == FrameLine::Dotted   ? Qt::DotLine
                               : line.style == FrameLine::Dashed ? Qt::DashLine
                                                                 : Qt::SolidLine;
    painter.setPen(QPen(RgbColour(line.colour), 1, style));
    painter.drawLine(QPointF(line.from.u, line.from.v), QPointF(line.to.u, line.to.v));
  }
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFontMetrics metrics(font);
  for (const FrameText& text : plan.texts) {
    const QString label = QString::fromStdString(text.text);
    const int labelWidth = metrics.horizontalAdvance(label);
    double left = text.at.u;
    // For Right the anchor is the label's right end; for Centre it is the label's middle.
    if (text.align == FrameText::Right) left -= labelWidth;
    if (text.align == FrameText::Centre) left -= labelWidth / 2.0;
    // Labels stay inside the picture rather than being cut at its edges.
    left = std::clamp(left, 1.0, std::max(1.0, width - 1.0 - labelWidth));
    painter.setPen(RgbColour(text.colour));
    // at.v is the label's top; adding the ascent gives the baseline drawText expects.
    painter.drawText(QPointF(left, text.at.v + metrics.ascent()), label);
  }
}
