/*
 * Draws an X-ray detector in two panels and keeps it in step with two angle boxes. CXRayDetectors
 * holds the take-off angle and azimuth in degrees and paints a side view on the left and a top
 * view on the right. A left-button press or drag goes through PointAt, which sets one angle, emits
 * dragged and repaints. CXrayDialog places that widget over the TOA and Phi boxes. Typing in a box
 * limits the number and writes it into the widget, a drag writes the widget's angles back into the
 * boxes, and Apply hands both angles to the apply callback.
 */
#include "dialogs/CXrayDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "dialogs/DisplayDialogRules.h"

namespace {

constexpr double kPi = 3.1415926539;

// Four decimals: a drag writes this text into a box whose textChanged handler parses it back into
// the widget, so a dragged angle ends up rounded to four places.
QString Angle(double degrees) {
  return QString::asprintf("%.4f", degrees);
}

}  // namespace

CXRayDetectors::CXRayDetectors(QWidget* parent) : QWidget(parent) {
  setMinimumSize(420, 220);
  setCursor(Qt::CrossCursor);
}

void CXRayDetectors::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  p.fillRect(rect(), palette().window());
  // The bevel between and around the two panels.
  p.setPen(Qt::gray);
  p.drawLine(QPointF(w / 2 - 2, 0), QPointF(w / 2 - 2, h));
  p.drawLine(QPointF(0, 0), QPointF(w, 0));
  p.drawLine(QPointF(0, 0), QPointF(0, h));
  p.setPen(Qt::white);
  p.drawLine(QPointF(w / 2 + 2, 0), QPointF(w / 2 + 2, h));
  p.drawLine(QPointF(w - 1, 0), QPointF(w - 1, h));
  p.drawLine(QPointF(0, h - 1), QPointF(w, h - 1));
  const double rx = w / 4 - 16, ry = h / 2 - 16;
  const auto ticks = [&](QPointF centre, int from, int to) {
    p.setPen(QPen(Qt::black, 1));
    for (int degrees = from; degrees <= to; degrees += 10) {
      const double a = degrees * kPi / 180;
      const QPointF on(centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a));
      p.drawLine(on, centre + (on - centre) * 1.1);
    }
  };
  const auto detector = [&](QPointF centre, double degrees) {
    // Angle 0 points right and positive angles turn upward: for 40 degrees a is 220 degrees, so
    // the marker sits at centre + (0.766 rx, −0.643 ry), up and to the right.
    const double a = (degrees + 180) * kPi / 180;
    const QPointF at(centre.x() - rx * std::cos(a), centre.y() + ry * std::sin(a));
    p.setPen(QPen(QColor(200, 40, 40), 2));
    p.drawLine(centre, at);
    p.setBrush(QColor(250, 200, 60));
    p.drawEllipse(at, 6, 6);
    p.setBrush(Qt::NoBrush);
  };
  // Left: the take-off angle, seen from the side.
  const QPointF side(w / 4, h - 48);
  ticks(side, 180, 360);
  p.setPen(Qt::black);
  p.setBrush(QColor(170, 170, 170));
  p.drawRect(QRectF(QPointF(w / 4 - 20, h - 48), QPointF(w / 4 + 20, h - 42)));
  detector(side, takeOffAngle);
  // Right: the azimuth, seen from above.
  const QPointF top(3 * w / 4, h / 2);
  ticks(top, 0, 360);
  p.setPen(Qt::black);
  p.setBrush(QColor(170, 170, 170));
  p.drawRect(QRectF(top - QPointF(20, 20), top + QPointF(20, 20)));
  detector(top, azimuth);
  QFont font = p.font();
  font.setPixelSize(18);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRectF(0, h - 26, w / 2, 22), Qt::AlignCenter,
             QString::asprintf("TOA %.2f", takeOffAngle));
  p.drawText(QRectF(w / 2, h - 26, w / 2, 22), Qt::AlignCenter,
             QString::asprintf("Phi %.2f", azimuth));
}

// This inverts the painting: the pointer's offset from the panel centre goes through
// DirectionAngle and loses 180 degrees, so a point straight right gives 0 and straight up gives
// 90. In the left panel a point below the specimen gives −90…0 or −180…−90, which LimitTakeOff
// turns into 0 or 180. The azimuth is already within −180…180. A press exactly on the middle line
// changes neither angle but still emits dragged.
void CXRayDetectors::PointAt(QPointF at) {
  const double w = width(), h = height();
  if (at.x() < w / 2) {
    takeOffAngle = LimitTakeOff(DirectionAngle(w / 4 - at.x(), at.y() - (h - 48)) - 180);
  } else if (at.x() > w / 2) {
    azimuth = DirectionAngle(3 * w / 4 - at.x(), at.y() - h / 2) - 180;
  }
  emit dragged();
  update();
}

void CXRayDetectors::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PointAt(event->position());
}

void CXRayDetectors::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) PointAt(event->position());
}

CXrayDialog::CXrayDialog(double takeOffAngle, double azimuth, QWidget* parent) : QDialog(parent) {
  setWindowTitle("X-Ray Detector Properties");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  detectors = new CXRayDetectors;
  detectors->takeOffAngle = takeOffAngle;
  detectors->azimuth = azimuth;
  layout->addWidget(detectors);
  auto* form = new QFormLayout;
  takeOff = new QLineEdit(Angle(takeOffAngle));
  phi = new QLineEdit(Angle(azimuth));
  form->addRow("TOA (deg):", takeOff);
  form->addRow("Phi (deg):", phi);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close);
  layout->addWidget(buttons);
  // textChanged also fires for text set by the dragged handler below, so every box change, typed
  // or not, goes through NumberOrZero and the limit: "abc" gives 0, and a TOA of −45 gives 0.
  connect(takeOff, &QLineEdit::textChanged, this, [this](const QString& text) {
    detectors->takeOffAngle = LimitTakeOff(NumberOrZero(text.toStdString().c_str()));
    detectors->update();
  });
  connect(phi, &QLineEdit::textChanged, this, [this](const QString& text) {
    detectors->azimuth = LimitAzimuth(NumberOrZero(text.toStdString().c_str()));
    detectors->update();
  });
  connect(detectors, &CXRayDetectors::dragged, this, [this] {
    // Both angles are read before either box is set, because setting a box runs its textChanged
    // handler, which writes that box's parsed value back into the widget.
    const double t = detectors->takeOffAngle, a = detectors->azimuth;
    takeOff->setText(Angle(t));
    phi->setText(Angle(a));
  });
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
    if (apply) apply(TakeOffAngle(), Azimuth());
  });
  connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::close);
}
