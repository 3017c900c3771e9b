/*
 * Keeps at most one splash at a time, recorded in splashShown. ShowSplashScreen creates it only
 * while splashes are enabled and none is shown. The constructor centres the window, starts a
 * single-shot timer, installs an application-wide event filter and shows itself. HideSplashScreen
 * runs on the timeout or on the first key or mouse press, removes the filter, clears splashShown
 * and schedules deletion. The destructor clears both again in case deletion came another way.
 */
#include "windows/CSplashWnd.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include "windows/BuildInfo.h"

namespace {

// EnableSplashScreen affects only ShowSplashScreen calls made after it.
bool splashEnabled = true;
CSplashWnd* splashShown = nullptr;

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) {
  splashEnabled = enable;
}

CSplashWnd* CSplashWnd::Current() {
  return splashShown;
}

void CSplashWnd::ShowSplashScreen(QWidget* frame) {
  if (!splashEnabled || splashShown != nullptr) return;
  // Built without a parent; HideSplashScreen frees it through deleteLater.
  splashShown = new CSplashWnd(frame);
}

QPixmap CSplashWnd::Picture() {
  QPixmap pixmap(480, 270);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 270);
  sky.setColorAt(0, QColor(20, 30, 60));
  sky.setColorAt(1, QColor(45, 70, 120));
  p.fillRect(pixmap.rect(), sky);
  // A sample under the beam, with a fan of electron paths: a fixed seed draws the same picture
  // at every start.
  p.fillRect(QRect(0, 150, 480, 120), QColor(70, 90, 130));
  QRandomGenerator random(2017);
  for (int electron = 0; electron < 40; ++electron) {
    QPainterPath path(QPointF(360, 150));
    QPointF at(360, 150);
    // Starts straight down in Qt's downward y axis. Each step turns by up to ±0.8 rad and moves 9
    // pixels.
    double angle = 1.5708;
    for (int step = 0; step < 14; ++step) {
      angle += (random.generateDouble() - 0.5) * 1.6;
      at += QPointF(std::cos(angle) * 9, std::sin(angle) * 9);
      // A path that climbs back above the surface at y = 150 stops there, and the crossing point
      // is not drawn.
      if (at.y() < 150) break;
      path.lineTo(at);
    }
    // The green channel falls by 3 per electron, from 200 down to 83 for electron 39, at alpha
    // 160.
    p.setPen(QPen(QColor(255, 200 - electron * 3, 80, 160), 1));
    p.drawPath(path);
  }
  p.setPen(QPen(QColor(150, 200, 255), 2));
  p.drawLine(QPointF(360, 0), QPointF(360, 150));
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(40);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(28, 40, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, "Quorel");
  font.setPixelSize(15);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRect(30, 92, 300, 22), Qt::AlignLeft, "Electron trajectories in solids");
  p.drawText(QRect(30, 114, 300, 22), Qt::AlignLeft, kAboutProgramLine);
  p.end();
  return pixmap;
}

CSplashWnd::CSplashWnd(QWidget* frame)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(Picture()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(picture_.size());
  setCursor(Qt::ArrowCursor);
  if (frame != nullptr) {
    const QRect area = frame->frameGeometry();
    // Centred on the frame's outer geometry; with no frame, the window keeps its default position.
    move(area.center() - rect().center());
  }
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CSplashWnd::HideSplashScreen);
  timer_.start(4000);
  // An application-wide filter sees input meant for every widget, which is how any key or click
  // closes the splash.
  qApp->installEventFilter(this);
  show();
}

CSplashWnd::~CSplashWnd() {
  // qApp may already be gone when the splash is destroyed during shutdown.
  if (qApp != nullptr) qApp->removeEventFilter(this);
  if (splashShown == this) splashShown = nullptr;
}

void CSplashWnd::HideSplashScreen() {
  // The timer is stopped and the filter removed first, so a later timeout or input cannot call
  // this again.
  timer_.stop();
  qApp->removeEventFilter(this);
  if (splashShown == this) splashShown = nullptr;
  hide();
  deleteLater();
  // Gives focus back to whichever window Qt reports as active.
  if (QWidget* main = QApplication::activeWindow()) main->activateWindow();
}

bool CSplashWnd::eventFilter(QObject* /*watched*/, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Claimed, so that no shortcut acts; the key press that follows closes the splash.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
      HideSplashScreen();
      return true;  // the input closes the splash and goes no further
    default:
      return false;
  }
}

void CSplashWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}
