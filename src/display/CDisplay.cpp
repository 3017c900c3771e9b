#include "display/CDisplay.h"

#include <QPainter>

#include "display/CDisplay_Graph.h"
#include "display/CDisplay_Trajectories.h"
#include "display/SectionTree.h"
#include "results/Distribution.h"
#include "simulation/record/simul.h"

CDisplay::CDisplay(Simulation* resultsIn, Simulation* settingsIn, int width, int height)
    : results(resultsIn),
      settings(settingsIn),
      picture_(std::max(1, width), std::max(1, height), QImage::Format_RGB32),
      width_(std::max(1, width)),
      height_(std::max(1, height)) {
  ClearPicture();
}

CDisplay::~CDisplay() = default;

void CDisplay::Draw(QPainter& surface, int x0, int y0) {
  if (!picture_.isNull()) surface.drawImage(x0 + x, y0 + y, picture_);
}

void CDisplay::BeginRun(QPainter* /*surface*/) {
  ClearPicture();
}

int CDisplay::AddTrajectory(QPainter* /*surface*/, const Trajectory& /*trajectory*/) {
  return 0;
}

void CDisplay::Render(QPainter* surface, bool ownSurface) {
  if (ownSurface && surface != nullptr) {
    Frame(*surface, width_, height_);
    Paint(*surface, width_, height_);
    return;
  }
  if (picture_.isNull()) return;
  ClearPicture();
  QPainter painter(&picture_);
  Paint(painter, width_, height_);
}

void CDisplay::Release(QPainter* /*surface*/) {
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

void CDisplay::Frame(QPainter& painter, int width, int height) {
  painter.fillRect(0, 0, width, height, Qt::white);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, width - 1, height - 1);
}

CDisplay_Empty::CDisplay_Empty(Simulation* resultsIn, Simulation* settingsIn, int width, int height,
                               QString section)
    : CDisplay(resultsIn, settingsIn, width, height), section_(std::move(section)) {
  Render(nullptr, false);
}

void CDisplay_Empty::BeginRun(QPainter* /*surface*/) {
  Render(nullptr, false);
}

void CDisplay_Empty::Paint(QPainter& painter, int width, int /*height*/) {
  painter.setPen(QColor(96, 96, 96));
  painter.drawText(QRect(8, 6, width - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, section_);
}

CDisplay_Other::CDisplay_Other(Simulation* resultsIn, Simulation* settingsIn, int width, int height)
    : CDisplay(resultsIn, settingsIn, width, height) {
  Render(nullptr, false);
}

void CDisplay_Other::BeginRun(QPainter* /*surface*/) {
  if (results != nullptr && results->electronsSimulated > 0 && !picture_.isNull())
    picture_.fill(Qt::white);
}

void CDisplay_Other::ExportData(std::ostream& out, int /*flags*/) {
  out << "NULL\n";
}

void CDisplay_Other::Paint(QPainter& painter, int width, int height) {
  painter.fillRect(0, 0, width, height, Qt::white);
  painter.setPen(Qt::black);
  const QString text = "Sorry, no display during calculation!";
  const QFontMetrics metrics(painter.font());
  const int textWidth = metrics.horizontalAdvance(text);
  painter.drawText(width / 2 - textWidth / 2, height / 2 + metrics.ascent() / 2, text);
}

QString SectionName(int code, const Simulation& settings) {
  const QString symbol = QString::fromLatin1(settings.selectedSymbol.data());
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
  if (code == OtherCode)
    return std::make_unique<CDisplay_Other>(resultsIn, settingsIn, width, height);
  if (code == TrajectoriesCode)
    return std::make_unique<CDisplay_Trajectories>(resultsIn, settingsIn, width, height);
  if (code == DistributionCode && graphOptions != nullptr)
    return std::make_unique<CDisplay_GraphAll>(resultsIn, settingsIn, graphOptions, width, height);
  if ((HistogramSlotOfCode(code) >= 0 || code == CollisionsCode) && graphOptions != nullptr)
    return std::make_unique<CDisplay_Graph>(resultsIn, settingsIn, graphOptions, code, width,
                                            height);
  // The sections whose displays the program does not draw yet show their framed empty picture;
  // codes of no section show nothing.
  if (settingsIn == nullptr) return nullptr;
  const QString name = SectionName(code, *settingsIn);
  if (name.isEmpty()) return nullptr;
  return std::make_unique<CDisplay_Empty>(resultsIn, settingsIn, width, height, name);
}
