// The pictures of the toolbar's buttons, drawn at run time: simple pictograms in a 24-pixel
// square, so that the program carries no picture files of its own for them.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include "windows/CMainFrame.h"

namespace {

// Shared palette for the drawn pictograms.
const QColor kInk(40, 40, 48);
const QColor kPaper(252, 252, 246);
const QColor kBlue(45, 110, 200);
const QColor kRed(200, 50, 40);
const QColor kGreen(40, 150, 70);
const QColor kGold(230, 180, 60);

// A sheet with its top-right corner cut off 4 pixels each way.
void Page(QPainter& p, QRectF r) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 4, r.top());
  path.lineTo(r.right(), r.top() + 4);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawPath(path);
}

// Text rows 3 pixels apart, starting 4 below the top and inset 2 from each side; four rows on a
// top of 6.5 fall at 10.5, 13.5, 16.5 and 19.5.
void Lines(QPainter& p, QRectF r, int count) {
  p.setPen(QPen(kInk.lighter(180), 1));
  for (int i = 0; i < count; ++i) {
    const double y = r.top() + 4 + i * 3;
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  }
}

// A sky-blue frame with a green triangle whose peak sits at 40% of the width, 4 pixels below the
// top.
void Picture(QPainter& p, QRectF r) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(190, 220, 250));
  p.drawRect(r);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  QPolygonF hill;
  hill << QPointF(r.left() + 1, r.bottom()) << QPointF(r.left() + r.width() * 0.4, r.top() + 4)
       << QPointF(r.right() - 1, r.bottom());
  p.drawPolygon(hill);
}

void Arrow(QPainter& p, QPointF from, QPointF to, QColor colour) {
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  // d is the unit direction and n its perpendicular; each head stroke goes 4 back along d and 3 to
  // one side.
  const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
  const QPointF n(-d.y(), d.x());
  p.drawLine(to, to - 4 * d + 3 * n);
  p.drawLine(to, to - 4 * d - 3 * n);
}

void Histogram(QPainter& p, QRectF r, QColor colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // Four bars, each a quarter of the width less a 1-pixel gap, with heights given as fractions of
  // the rectangle's height.
  const double w = r.width() / 4;
  const double heights[] = {0.45, 0.95, 0.7, 0.3};
  for (int i = 0; i < 4; ++i)
    p.drawRect(QRectF(r.left() + i * w + 0.5, r.bottom() - heights[i] * r.height(), w - 1,
                      heights[i] * r.height()));
  p.setPen(QPen(kInk, 1));
  p.drawLine(r.bottomLeft(), r.bottomRight());
}

// A fixed-position brush: a handle from the top right down to a red tip at (13, 13), overlaid on
// other pictures.
void Brush(QPainter& p) {
  p.setPen(QPen(QColor(120, 80, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(21, 3), QPointF(14, 12));
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(13, 13), 2.5, 2.5);
}

}  // namespace

// Open, save, run, pause and stop use the style's standard icons. Every other id is drawn into a
// transparent 24×24 pixmap, and an unknown id gets a plain square outline.
QIcon CommandIcon(int command) {
  QStyle* style = QApplication::style();
  switch (command) {
    case CmdOpen:
      return style->standardIcon(QStyle::SP_DialogOpenButton);
    case CmdSave:
      return style->standardIcon(QStyle::SP_DialogSaveButton);
    case CmdRun:
      return style->standardIcon(QStyle::SP_MediaPlay);
    case CmdPause:
      return style->standardIcon(QStyle::SP_MediaPause);
    case CmdStop:
      return style->standardIcon(QStyle::SP_MediaStop);
    default:
      break;
  }
  QPixmap pixmap(24, 24);
  // A transparent fill leaves only the drawn strokes visible.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (command) {
    // Three coloured paths, each leaving the top centre and passing through its three points.
    case 0: {  // the program: electron paths fanning out in a block
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(200, 220, 250));
      // Half-pixel coordinates put the 1-pixel outlines on pixel centres, so they stay sharp under
      // antialiasing.
      p.drawRect(QRectF(1.5, 8.5, 21, 14));
      p.setBrush(Qt::NoBrush);
      const QColor colours[] = {kRed, kBlue, kGreen};
      const QPointF ends[][3] = {{{12, 13}, {7, 16}, {4, 12}},
                                 {{12, 15}, {16, 19}, {20, 14}},
                                 {{12, 12}, {14, 17}, {10, 21}}};
      for (int i = 0; i < 3; ++i) {
        QPainterPath path(QPointF(12, 0.5));
        for (const QPointF& point : ends[i]) path.lineTo(point);
        p.setPen(QPen(colours[i], 1.5));
        p.drawPath(path);
      }
      break;
    }
    case CmdNew:
      Page(p, QRectF(5.5, 2.5, 13, 19));
      p.setPen(QPen(kGold.darker(120), 2));
      p.drawLine(QPointF(17, 3), QPointF(17, 9));
      p.drawLine(QPointF(14, 6), QPointF(20, 6));
      break;
    case CmdPrint:
    case CmdPrintPreview:
      p.setPen(QPen(kInk, 1));
      p.setBrush(kPaper);
      p.drawRect(QRectF(6.5, 2.5, 11, 8));
      p.setBrush(QColor(150, 150, 160));
      p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(6.5, 14.5, 11, 7));
      // The preview icon is the printer with a magnifier drawn over it.
      if (command == CmdPrintPreview) {
        p.setPen(QPen(kBlue, 2));
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(15, 15), 4.5, 4.5);
        p.drawLine(QPointF(18.5, 18.5), QPointF(22, 22));
      }
      break;
    case CmdCopyData:
      Page(p, QRectF(2.5, 2.5, 12, 15));
      Page(p, QRectF(9.5, 6.5, 12, 15));
      Lines(p, QRectF(9.5, 6.5, 12, 15), 4);
      break;
    case CmdCopyDisplay:
      Page(p, QRectF(2.5, 2.5, 12, 15));
      Picture(p, QRectF(9.5, 8.5, 13, 12));
      break;
    case CmdExportDisplay:
      Picture(p, QRectF(2.5, 2.5, 15, 13));
      Arrow(p, QPointF(12, 19), QPointF(22, 19), kBlue);
      break;
    case CmdExportData:
      Page(p, QRectF(2.5, 1.5, 13, 17));
      Lines(p, QRectF(2.5, 1.5, 13, 17), 4);
      Arrow(p, QPointF(12, 20), QPointF(22, 20), kBlue);
      break;
    case CmdModifySample: {  // layers of a sample
      const QColor colours[] = {QColor(230, 200, 80), QColor(120, 170, 230), QColor(170, 170, 170)};
      for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(colours[i]);
        // Layers 5.5 pixels apart; the bottom one is 4 pixels taller than the other two.
        p.drawRect(QRectF(2.5, 4.5 + i * 5.5, 19, 5.5 + (i == 2 ? 4 : 0)));
      }
      break;
    }
    case CmdMicroscope: {  // a beam focused onto a sample
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(160, 160, 175));
      p.drawRect(QRectF(6.5, 1.5, 11, 7));
      QPolygonF cone;
      cone << QPointF(8, 8.5) << QPointF(16, 8.5) << QPointF(12, 17);
      p.setBrush(QColor(120, 170, 255, 180));
      p.drawPolygon(cone);
      p.setBrush(QColor(170, 170, 170));
      p.drawRect(QRectF(2.5, 17.5, 19, 4));
      break;
    }
    case CmdDistributions:
      Histogram(p, QRectF(3, 4, 18, 16), kBlue);
      break;
    case CmdRuntimeOptions: {  // a stopwatch
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      p.drawEllipse(QPointF(12, 13.5), 8.5, 8.5);
      p.drawLine(QPointF(12, 2), QPointF(12, 5));
      p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 13.5), QPointF(16, 9));
      break;
    }
    case CmdPhysicalModels: {  // an atom
      p.setPen(QPen(kBlue, 1.3));
      p.setBrush(Qt::NoBrush);
      for (int angle : {0, 60, 120}) {
        p.save();
        p.translate(12, 12);
        p.rotate(angle);
        p.drawEllipse(QPointF(0, 0), 10, 4);
        p.restore();
      }
      p.setPen(Qt::NoPen);
      p.setBrush(kRed);
      p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
      break;
    }
    case CmdDisplayOptions: {  // trajectories and a brush
      p.setPen(QPen(kRed, 1.5));
      QPainterPath path(QPointF(2, 3));
      path.lineTo(7, 12);
      path.lineTo(3, 17);
      path.lineTo(9, 21);
      p.drawPath(path);
      Brush(p);
      break;
    }
    case CmdDistributionDisplayOptions:
      Histogram(p, QRectF(2, 8, 14, 13), kBlue);
      Brush(p);
      break;
    case CmdEnergyDisplayOptions: {  // a grey map with a contour
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          // Darkest at i = 1, j = 0, where grey is 255 − 150 = 105; a cell whose |i − 1| + j
          // reaches 3 stays white, for example i = 3, j = 1.
          const int grey = 255 - 50 * std::max(0, 3 - (std::abs(i - 1) + j));
          p.fillRect(QRectF(2 + i * 4, 2 + j * 4, 4, 4), QColor(grey, grey, grey));
        }
      }
      p.setPen(QPen(kInk, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(1.5, 1.5, 16, 16));
      Brush(p);
      break;
    }
    case CmdAutoAdjustScale:  // arrows out to a frame
      p.setPen(QPen(kInk, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(2.5, 2.5, 19, 19));
      Arrow(p, QPointF(12, 12), QPointF(5, 5), kGreen);
      Arrow(p, QPointF(12, 12), QPointF(19, 19), kGreen);
      break;
    case CmdAdjustScale: {  // a ruler
      p.save();
      p.translate(12, 12);
      p.rotate(-45);
      p.setPen(QPen(kInk, 1));
      p.setBrush(kGold);
      p.drawRect(QRectF(-11, -4, 22, 8));
      // Ticks at −8, −5, −2, 1, 4 and 7. Odd positions end at −1, giving 3-pixel ticks, because a
      // negative odd i % 2 is −1 and still true. Even positions end at 0, giving 4-pixel ticks.
      for (int i = -8; i <= 8; i += 3) p.drawLine(QPointF(i, -4), QPointF(i, i % 2 ? -1 : 0));
      p.restore();
      break;
    }
    case CmdAbout:
      p.setPen(QPen(kBlue.darker(130), 1));
      p.setBrush(kBlue);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      p.setPen(Qt::white);
      {
        QFont font = p.font();
        font.setPixelSize(15);
        font.setBold(true);
        font.setFamily("serif");
        p.setFont(font);
      }
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, "i");
      break;
    default:
      p.setPen(QPen(kInk, 1));
      p.drawRect(QRectF(3.5, 3.5, 17, 17));
      break;
  }
  // The painter must be ended before the pixmap is wrapped in an icon.
  p.end();
  return QIcon(pixmap);
}
