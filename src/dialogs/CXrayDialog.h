#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>

class QLineEdit;

// The X-ray detector drawn twice: its take-off angle seen from the side and its azimuth seen
// from above. Dragging in either panel moves the detector.
class CXRayDetectors : public QWidget {
  Q_OBJECT
 public:
  explicit CXRayDetectors(QWidget* parent = nullptr);
  double takeOffAngle = 40.0;  ///< degrees
  double azimuth = 0.0;        ///< degrees
  /// Sets an angle from a pointer position, as a press or a drag does.
  void PointAt(QPointF at);

 signals:
  void dragged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

// "X-Ray Detector Properties": modeless; Apply hands the angles to `apply`, closing calls
// `closed`.
class CXrayDialog : public QDialog {
  Q_OBJECT
 public:
  CXrayDialog(double takeOffAngle, double azimuth, QWidget* parent = nullptr);
  std::function<void(double takeOffAngle, double azimuth)> apply;
  QLineEdit* takeOff;
  QLineEdit* phi;
  CXRayDetectors* detectors;
  double TakeOffAngle() const { return detectors->takeOffAngle; }
  double Azimuth() const { return detectors->azimuth; }
};
