#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Simulation;
class Trajectory;
struct DisplayOptions;

// The trajectory display's geometry, without a window: the full-scale rounding of a range, the
// scales from a point's extents, the four projections, and what the frame and one trajectory
// draw, as lists of lines, marks and texts in pixels. The painter only draws these.

/// The full-scale value of a range (nm): 5 × b with b = trunc(r / 5 + 1), rounded up to two
/// significant figures (three for ranges of thousands) so that grid steps are round numbers.
double FullScale(double range);

/// Pixels per nm along x, y and z.
struct TrajectoryScale {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

/// The scales that fit the point's extents into a `width` × `height` picture: x and z share the
/// larger of their two scales.
TrajectoryScale ScaleFromExtents(const Simulation& point, int width, int height);

/// The perspective's camera.
struct Camera {
  std::array<double, 3> offsets{};  ///< nm: horizontal, vertical, depth
  std::array<double, 3> angles{};   ///< radians
  double distance = 1.0;            ///< perspective distance; 0 draws every point at the centre
};

struct Pixel {
  double u = 0.0;
  double v = 0.0;
};

enum TrajectoryProjection : int { ProjectXZ = 0, ProjectYZ = 1, ProjectXY = 2, Project3D = 3 };

/// The perspective's camera for a run: looking down at the sample obliquely from a distance of
/// four times its extents (so that no point of them lies at or behind the camera), the
/// interaction volume's middle at the picture's centre and its size about that of the flat
/// projections. Angles the user has set (any non-zero) are kept.
Camera RunCamera(const Simulation& point, const Camera& current, TrajectoryScale scale);

/// World (nm) to picture pixels for one projection.
class TrajectoryView {
 public:
  TrajectoryView(int projection, TrajectoryScale scale, Camera camera, int width, int height);
  /// The pixel of a trajectory point.
  Pixel Of(double x, double y, double z) const;
  /// The perspective's projection of (a, b, c) before centring: the 3-D frame passes x, y, z in
  /// that order, trajectories x, z, y.
  Pixel Perspective(double x, double y, double z) const;

  int projection;
  TrajectoryScale scale;
  Camera camera;
  int width;
  int height;
};

/// 0x00RRGGBB.
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
  return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) |
         static_cast<Rgb>(b & 0xFF);
}
/// A region's display colour (stored as 0x00BBGGRR) as 0x00RRGGBB.
Rgb RegionRgb(int colour);

/// One step of a trajectory's polyline: the pen, an optional collision mark at the point, and
/// whether a line is drawn to it.
struct TrajectoryStep {
  Pixel to;
  Rgb colour = 0;
  int penWidth = 1;
  bool line = true;
  bool mark = false;
  double markRadius = 0.0;
};

struct TrajectoryPath {
  Pixel start;
  std::vector<TrajectoryStep> steps;
};

/// The path of one trajectory as the display draws it with the settings' coloration, collision
/// marks, resolution and minimum energy.
TrajectoryPath PlanTrajectory(const Trajectory& trajectory, const TrajectoryView& view,
                              const DisplayOptions& display, double minimumEnergy);

/// How the trajectory display decides to draw an electron while the run goes: index k of the
/// electron within its point.
enum class AddAction { Nothing, StartFrame, Draw };
AddAction OnElectronAdded(int k, const Simulation& settings, int retentionStride);

/// The frame: lines and texts.
struct FrameLine {
  Pixel from;
  Pixel to;
  Rgb colour = 0;
  enum Style { Solid, Dotted, Dashed } style = Solid;
};
struct FrameText {
  Pixel at;
  std::string text;
  Rgb colour = 0;
  enum Align { Left, Right, Centre } align = Left;
  bool top = true;  ///< `at` is the text's top (else its baseline is at `at`)
};
struct FramePlan {
  int fontHeight = 0;  ///< pixels
  std::vector<FrameLine> lines;
  std::vector<FrameText> texts;
};

class Region;
/// A layer's boundaries across a picture `w` × `h` (`scale` pixels per nm of depth, from the
/// surface at the top), labelled inside the layer: its name under the top line, its name and
/// the depth of its bottom over the bottom line (a substrate has none). Needs plan.fontHeight.
void PlanLayerBoundaries(FramePlan& plan, const Region& region, double scale, int w, int h);

/// A grain's boundaries at the pixel columns x1 and x2, with its name and width (or "Substrate")
/// near the bottom of the picture. Needs plan.fontHeight.
void PlanGrainBoundaries(FramePlan& plan, const Region& region, double x1, double x2, int w, int h);

/// The frame of the trajectory display for the point's sample: grid with distance labels and
/// region boundaries (XZ and YZ), axes and region squares (perspective), nothing (XY).
FramePlan PlanFrame(const Simulation& point, const TrajectoryView& view,
                    const DisplayOptions& grid);
