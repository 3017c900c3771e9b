#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

#include <memory>
#include <ostream>
#include <string>

class QClipboard;
class QPainter;
class Simulation;
class Trajectory;

// A result display: draws one kind of result of one Simulation into an off-screen picture the
// size of the main view and copies it to the view on request. The view owns exactly one display
// at a time; the run driver's host feeds it the running point's electrons.
class CDisplay {
 public:
  /// `results`: the point whose results are drawn; `settings`: the document's first Simulation
  /// (the display code, the selected element and the display options).
  CDisplay(Simulation* results, Simulation* settings, int width, int height);
  virtual ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  /// Copies the whole picture to `surface` at (x0 + x, y0 + y).
  virtual void Draw(QPainter& surface, int x0, int y0);
  /// A run starts: clear the picture and draw the fixed frame for incremental drawing.
  virtual void BeginRun(QPainter* surface);
  /// What one new electron adds; non-zero asks for a Draw.
  virtual int AddTrajectory(QPainter* surface, const Trajectory& trajectory);
  /// Redraws the whole picture from the results: onto `surface` itself when `ownSurface` (a
  /// printed page), else into the off-screen picture.
  virtual void Render(QPainter* surface, bool ownSurface);
  /// Frees the picture; called just before the view deletes the display.
  virtual void Release(QPainter* surface);
  /// Writes the display's data as text ("Export Data").
  virtual void ExportData(std::ostream& out, int flags);
  /// Puts the display's data as text on the clipboard ("Copy Data").
  virtual void CopyData(QClipboard& clipboard);
  /// Opens the display's scale dialog; true when the user confirmed it.
  virtual bool EditScale(Simulation& simulation);
  /// Sets the display's scale from the data.
  virtual void ResetScale(Simulation& simulation);

  const QImage& Picture() const { return picture_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  Simulation* results;   ///< the point shown
  Simulation* settings;  ///< the document's settings
  int x = 0;             ///< offset of the picture in the view
  int y = 0;

 protected:
  /// Draws the results on `painter`, a `width` × `height` surface already cleared and framed.
  virtual void Paint(QPainter& painter, int width, int height);
  /// Fills the picture white with a black one-pixel outline.
  void ClearPicture();
  /// White with a black one-pixel outline on any surface.
  static void Frame(QPainter& painter, int width, int height);

  QImage picture_;
  int width_;
  int height_;
};

/// The display of a section whose own display is not part of the program yet: the framed empty
/// picture with the section's name.
class CDisplay_Empty : public CDisplay {
 public:
  CDisplay_Empty(Simulation* results, Simulation* settings, int width, int height, QString section);
  void BeginRun(QPainter* surface) override;

 protected:
  void Paint(QPainter& painter, int width, int height) override;

 private:
  QString section_;
};

/// Shown when nothing can be drawn while a point is being calculated.
class CDisplay_Other : public CDisplay {
 public:
  CDisplay_Other(Simulation* results, Simulation* settings, int width, int height);
  void BeginRun(QPainter* surface) override;
  void ExportData(std::ostream& out, int flags) override;

 protected:
  void Paint(QPainter& painter, int width, int height) override;
};

class OptionsGraph;
struct FramePlan;

/// The displays' bold sans-serif font at a height in pixels (at least 8).
QFont DisplayFont(int pixels);

/// Draws a frame plan (lines in their styles, texts kept inside a picture `width` wide).
void PaintFramePlan(QPainter& painter, const FramePlan& plan, const QFont& font, int width);

/// A colour given as 0x00RRGGBB.
inline QColor RgbColour(std::uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

/// The display a code names (the table of display codes), or null for a code that shows
/// nothing. The X-ray codes read the selected element from the settings; the graphs share
/// `graphOptions`.
std::unique_ptr<CDisplay> MakeDisplay(int code, Simulation* results, Simulation* settings,
                                      OptionsGraph* graphOptions, int width, int height);

/// The name of the section a display code shows ("Trajectories", "Z Max", "X-Ray Cu K" …).
QString SectionName(int code, const Simulation& settings);
