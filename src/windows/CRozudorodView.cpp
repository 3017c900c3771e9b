/*
 * Holds one CDisplay, built from the first Simulation's selectedDisplay, and draws it into the
 * pane. Document notifications arrive through viewsUpdated at OnUpdate, where RouteViewHints
 * decides whether to rebuild and draw, clear, copy or export. Before the display is used,
 * PointDisplayAtCurrent aims its results at the document's current Simulation and its settings at
 * the first one. ForgetDisplayResults nulls the results when the Simulations are about to go. A 1
 * ms timer ticks the run driver, and each resize rebuilds the display at the pane's size. Printing
 * and picture export build their own displays at the page or picture size.
 */
#include "windows/CRozudorodView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>

#include <sstream>

#include "dialogs/DisplayDialogs.h"
#include "display/CDisplay.h"
#include "display/CDisplay_DEpos.h"
#include "display/CDisplay_Graph.h"
#include "display/CDisplay_Trajectories.h"
#include "display/CDisplay_XRay.h"
#include "display/Picture.h"
#include "display/SectionTree.h"
#include "results/Distribution.h"
#include "simulation/io/SafeFile.h"
#include "simulation/record/simul.h"
#include "windows/CRozudorodDoc.h"
#include "windows/DocumentRules.h"
#include "windows/Prompter.h"

CRozudorodView::CRozudorodView(CRozudorodDoc& document, Prompter& prompter, QWidget* parent)
    : QWidget(parent), document_(document), prompter_(prompter) {
  // paintEvent fills the whole rectangle with white itself, so Qt need not erase the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(64, 48);
  // With a 1 ms interval the driver runs about as often as the event loop allows, while input and
  // painting are still handled between ticks.
  timer_.setInterval(1);
  connect(&timer_, &QTimer::timeout, this, [this] { document_.Driver().OnTimer(); });
  // The document's back pointer to its view; the destructor clears it only while it still points
  // here.
  document_.view = this;
  // The hints travel as an unsigned value and are cast back to ViewUpdate.
  connect(&document_, &CRozudorodDoc::viewsUpdated, this,
          [this](unsigned hints) { OnUpdate(static_cast<ViewUpdate>(hints)); });
}

CRozudorodView::~CRozudorodView() {
  timer_.stop();
  // The display gets Release with no painter before the unique_ptr deletes it.
  if (display_) display_->Release(nullptr);
  if (document_.view == this) document_.view = nullptr;
}

void CRozudorodView::StartTimer() {
  timer_.start();
}

void CRozudorodView::StopTimer() {
  timer_.stop();
}

void CRozudorodView::PointDisplayAtCurrent() {
  if (!display_) return;
  // Settings always come from the first Simulation, even when another one is current.
  display_->results = document_.Current();
  display_->settings = &document_.First();
}

void CRozudorodView::ForgetDisplayResults() {
  if (display_) display_->results = nullptr;
}

void CRozudorodView::RebuildDisplay(int width, int height) {
  if (display_) {
    // The old display is released and destroyed before the new one is made. A null result from
    // MakeDisplay leaves the view without a display, which every later use checks for.
    display_->Release(nullptr);
    display_.reset();
  }
  display_ = MakeDisplay(document_.First().selectedDisplay, document_.Current(), &document_.First(),
                         &document_.graphOptions, width, height);
}

void CRozudorodView::OnUpdate(ViewUpdate hints) {
  // The router is told whether a display exists and which display code is selected.
  const ViewActions actions =
      RouteViewHints(hints, display_ != nullptr, document_.First().selectedDisplay);
  if (actions.rebuildAndDraw) {
    RebuildDisplay(width_, height_);
    // Scale and render only when there is a current Simulation; the repaint is scheduled either
    // way.
    if (display_ && document_.Current() != nullptr) {
      display_->ResetScale(*document_.Current());
      display_->Render(nullptr, false);
    }
    update();
  }
  if (actions.clear) {
    // Clearing rebuilds without ResetScale or Render, so the fresh display is painted as built.
    RebuildDisplay(width_, height_);
    update();
  }
  if (actions.copyData) CopyDataToClipboard();
  if (actions.exportData && display_) {
    // An empty path means no file was chosen, and nothing is written.
    const std::string path = prompter_.SaveFile(kDataFilter, ".dat", "");
    std::string error;
    if (!path.empty() && !ExportDataTo(path, &error))
      prompter_.Tell(error, kErrorCaption, MessageIcon::Error);
  }
}

// Ids not listed fall through to default and are ignored.
void CRozudorodView::OnCommand(int id) {
  switch (id) {
    case CmdAutoAdjustScale:
      Rescale();
      break;
    case CmdAdjustScale:
      // Both checks are needed because EditScale dereferences the current Simulation.
      if (display_ && document_.Current() != nullptr) {
        PointDisplayAtCurrent();
        if (EditScale()) {
          display_->Render(nullptr, false);
          update();
        }
      }
      break;
    case CmdDisplayOptions: {
      Display_Option_Dlg dialog(document_.First().Display(), this);
      // Redraws only when the dialog was accepted and a display exists.
      if (dialog.exec() == QDialog::Accepted && display_) {
        PointDisplayAtCurrent();
        display_->Render(nullptr, false);
        update();
      }
      break;
    }
    case CmdDistributionDisplayOptions: {
      CGraphOptionsDlg dialog(document_.graphOptions, this);
      // Goes through the document so that every view gets the RedrawDisplay hint.
      if (dialog.exec() == QDialog::Accepted) document_.UpdateAllViews(ViewUpdate::RedrawDisplay);
      break;
    }
    case CmdCopyDisplay:
      QGuiApplication::clipboard()->setImage(Capture());
      break;
    case CmdExportDisplay: {
      const std::string path = prompter_.SaveFile(kBitmapFilter, ".bmp", "");
      std::string error;
      if (!path.empty() && !ExportBitmap(path, &error))
        prompter_.Tell(kFileNotFound, kErrorCaption, MessageIcon::Error);
      break;
    }
    case CmdPrint: {
      QPrinter printer(QPrinter::HighResolution);
      // Fixed to one page because PrintPage draws exactly one.
      printer.setFromTo(1, 1);
      QPrintDialog dialog(&printer, this);
      dialog.setMinMax(1, 1);
      if (dialog.exec() == QDialog::Accepted) PrintPage(printer);
      break;
    }
    case CmdPrintPreview: {
      QPrinter printer(QPrinter::HighResolution);
      QPrintPreviewDialog preview(&printer, this);
      // The preview calls PrintPage each time it needs the page, so the display is built afresh on
      // each call.
      connect(&preview, &QPrintPreviewDialog::paintRequested, this,
              [this](QPrinter* target) { PrintPage(*target); });
      preview.exec();
      break;
    }
    default:
      break;
  }
}

// The first display type that matches gets its own dialog, and any other type falls back to the
// display's EditScale. The caller must ensure display_ and Current() are non-null. The result is
// true only when a new scale was stored.
bool CRozudorodView::EditScale() {
  if (auto* graph = dynamic_cast<CDisplay_Graph*>(display_.get())) {
    Distribution* histogram = graph->Histogram();
    // A graph with no histogram shows no dialog.
    if (histogram == nullptr) return false;
    CSetScalDlg dialog(document_.graphOptions, *histogram, this);
    return dialog.exec() == QDialog::Accepted;
  }
  if (dynamic_cast<CDisplay_Trajectories*>(display_.get()) != nullptr) {
    Simulation& shown = *document_.Current();
    // Indices 0 and 2 are the x and z factors. The dialog shows extent = size / factor, for
    // example width 640 with factor 2 gives 320; a factor of zero or below shows 0.
    const double sx = shown.displayScaleFactors[0];
    const double sz = shown.displayScaleFactors[2];
    Scale_Dlg dialog(sx > 0 ? display_->Width() / sx : 0.0, sz > 0 ? display_->Height() / sz : 0.0,
                     display_->Width(), display_->Height(), this);
    // Zero or negative entries are refused, so the divisions below always have a positive divisor.
    if (dialog.exec() != QDialog::Accepted || dialog.X() <= 0 || dialog.Z() <= 0) return false;
    // The inverse of the shown extent: width 640 and a chosen X of 160 give a factor of 4.
    shown.displayScaleFactors[0] = display_->Width() / dialog.X();
    shown.displayScaleFactors[2] = display_->Height() / dialog.Z();
    return true;
  }
  if (auto* profile = dynamic_cast<CDisplay_Series*>(display_.get())) {
    // The dialog ties x to indices from the first position: x = index / count × extent.
    const ProfileScale shown = profile->Scale();
    const double count = profile->Count(), extent = profile->Extent();
    // Example: count 200, extent 50 and index 40 give x = 10; a count of 0 gives 0.
    const auto xOf = [&](int index) { return count > 0 ? index / count * extent : 0.0; };
    COldSetScalDlg::Scales scales;
    scales.xMinimum = static_cast<float>(xOf(shown.firstIndex));
    scales.xMaximum = static_cast<float>(xOf(shown.endIndex));
    scales.yMinimum = static_cast<float>(shown.yMinimum);
    scales.yMaximum = static_cast<float>(shown.yMaximum);
    scales.first = shown.firstIndex;
    scales.end = shown.endIndex;
    COldSetScalDlg dialog(scales, extent, count, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    const COldSetScalDlg::Scales& chosen = dialog.scales;
    ProfileScale scale;
    // The dialog's x values are measured from the first position, so Origin is added back to make
    // them absolute.
    scale.xMinimum = profile->Origin() + chosen.xMinimum;
    scale.xMaximum = profile->Origin() + chosen.xMaximum;
    scale.yMinimum = chosen.yMinimum;
    scale.yMaximum = chosen.yMaximum;
    scale.firstIndex = chosen.first;
    scale.endIndex = chosen.end;
    profile->SetScale(scale);
    return true;
  }
  if (auto* map = dynamic_cast<CDisplay_DEpos*>(display_.get())) {
    Zoom_dlg dialog(map->Zoom(), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    map->SetZoom(dialog.zoom);
    return true;
  }
  return display_->EditScale(*document_.Current());
}

void CRozudorodView::Rescale() {
  // Does nothing without a display or a current Simulation.
  if (!display_ || document_.Current() == nullptr) return;
  PointDisplayAtCurrent();
  display_->ResetScale(*document_.Current());
  display_->Render(nullptr, false);
  update();
}

void CRozudorodView::BeginRunDisplay() {
  if (!display_) return;
  PointDisplayAtCurrent();
  display_->BeginRun(nullptr);
  update();
}

void CRozudorodView::AddTrajectory(const Trajectory& trajectory, bool shown) {
  // Only the point on show draws its electrons as they come.
  if (!display_ || !shown) return;
  PointDisplayAtCurrent();
  // Repaints only when the display's AddTrajectory returns nonzero.
  if (display_->AddTrajectory(nullptr, trajectory) != 0 && shown) update();
}

void CRozudorodView::RenderDisplay() {
  if (!display_) return;
  PointDisplayAtCurrent();
  display_->Render(nullptr, false);
  update();
}

QImage CRozudorodView::Capture() {
  // Renders the widget as painted and drops any alpha channel.
  return grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool CRozudorodView::ExportBitmap(const std::string& path, std::string* error) {
  // The display drawn afresh at the pane's size (a bitmap, or PNG or SVG by the extension),
  // whatever covers the window on the screen.
  if (document_.Current() == nullptr) return SaveImage(Capture(), path, error);
  return SavePicture({document_.First().selectedDisplay, width_, height_, "", false},
                     *document_.Current(), document_.First(), document_.graphOptions, path, error);
}

bool CRozudorodView::CopyDataToClipboard() {
  if (!display_) return false;
  PointDisplayAtCurrent();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  // Cleared first so that only the display's data is left on the clipboard.
  clipboard->clear();
  display_->CopyData(*clipboard);
  return true;
}

bool CRozudorodView::ExportDataTo(const std::string& path, std::string* error) {
  if (!display_) return false;
  PointDisplayAtCurrent();
  return WriteFileAtomically(
      path, [&](std::ostream& out) { display_->ExportData(out, 0); }, error, false);
}

void CRozudorodView::PrintPage(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return;
  // The printable area in device pixels at the printer's resolution.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int pageWidth = page.width();
  const int pageHeight = page.height();
  const int fontHeight = PrintFontHeight(pageHeight);
  QFont font = painter.font();
  // The font height is clamped to at least 1 pixel.
  font.setPixelSize(std::max(1, fontHeight));
  painter.setFont(font);
  const Simulation* shown =
      document_.Current() != nullptr ? document_.Current() : &document_.First();
  const std::string caption = PrintCaption(document_.PathName(), shown->beamX, shown->beamEnergy,
                                           shown->backscatterCoefficient);
  painter.setPen(Qt::black);
  // The caption sits in a band fontHeight + 2 tall along the bottom of the page.
  painter.drawText(0, pageHeight - fontHeight - 2, pageWidth, fontHeight + 2,
                   Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(caption));
  // The display is built again for the page and draws straight onto it.
  const int pictureHeight = std::max(1, pageHeight - fontHeight - 2);
  std::unique_ptr<CDisplay> page_display =
      MakeDisplay(document_.First().selectedDisplay, document_.Current(), &document_.First(),
                  &document_.graphOptions, pageWidth, pictureHeight);
  // Without a Simulation or a display, only the caption is printed; the page display is released
  // with the painter after rendering.
  if (page_display && document_.Current() != nullptr) {
    page_display->ResetScale(*document_.Current());
    page_display->Render(&painter, true);
    page_display->Release(&painter);
  }
  painter.end();
}

void CRozudorodView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The white fill covers the whole widget, as the opaque-paint attribute requires.
  painter.fillRect(rect(), Qt::white);
  if (display_) {
    PointDisplayAtCurrent();
    display_->Draw(painter, 0, 0);
  }
}

void CRozudorodView::resizeEvent(QResizeEvent* event) {
  // Sizes are clamped to 1 so that a display is never built with a zero width or height.
  width_ = std::max(1, event->size().width());
  height_ = std::max(1, event->size().height());
  RebuildDisplay(width_, height_);
  // sizingStarted is called only when it has been set and the view is visible.
  if (sizingStarted && isVisible()) sizingStarted();
  // Without a tracker every resize rescales; with one, only when Resized(this) returns true.
  if (resizeTracker == nullptr || resizeTracker->Resized(this)) Rescale();
}
