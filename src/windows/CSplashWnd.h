#pragma once

#include <QTimer>
#include <QWidget>

// The start-up picture: a borderless window centred on the main frame for four seconds, closed
// early by a key press or a mouse click anywhere in the program, which it takes for itself.
class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  /// Enables or disables the splash for this start (the command line's choice).
  static void EnableSplashScreen(bool enable);
  /// Shows the splash over `frame` unless it is disabled or already shown.
  static void ShowSplashScreen(QWidget* frame);
  /// The splash shown now, or null.
  static CSplashWnd* Current();

  /// Closes the splash (hides and deletes it).
  void HideSplashScreen();

  /// The picture the splash shows.
  static QPixmap Picture();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit CSplashWnd(QWidget* frame);
  ~CSplashWnd() override;

  QPixmap picture_;
  QTimer timer_;
};
