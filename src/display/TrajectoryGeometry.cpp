/*
 * Turns a point's trajectories and sample into pixel geometry for the trajectory display without
 * touching a window. FullScale rounds a range to a round full-scale value, and ScaleFromExtents
 * and RunCamera derive the pixels per nm and the perspective camera from the point's extents. A
 * TrajectoryView built from those maps world coordinates to pixels for one projection.
 * PlanTrajectory and PlanFrame then use that view to emit plain lists of steps, lines and texts
 * for the painter, and the frame's region boundaries come from PlanLayerBoundaries and
 * PlanGrainBoundaries, which both need plan.fontHeight to be set before they are called.
 */
#include "display/TrajectoryGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simulation/record/Region.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"

namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

/// Keeps a coordinate of a line through an unbounded region within reach of the painter.
double Clamp(double pixel, int size) {
  const double reach = 8.0 * std::max(size, 1);
  return std::clamp(pixel, -reach, reach);
}

}  // namespace

double FullScale(double range) {
  // Negative or NaN ranges count as 0 and huge ones are capped at 1e15, so the long long cast and
  // the log10 below stay defined; a range of 0 gives b = 1 and a full scale of 5.
  if (!(range > 0.0)) range = 0.0;  // no extent yet, or not a number
  range = std::min(range, 1e15);
  const double a = range / 5.0 + 1.0;
  long long b = static_cast<long long>(a);
  const int e = static_cast<int>(std::log10(static_cast<double>(b)));
  // Worked values: a range of 100 gives b = 21 and 105 nm unrounded; 1000 gives b = 201, e = 2, f
  // = 10 and b = 210, so 1050 nm; 10000 gives b = 2001, e = 3, f = 100 and b = 2100, so 10500 nm.
  if (e >= 2) {
    const long long f = e == 3 ? 100 : static_cast<long long>(std::llround(std::pow(10.0, e - 1)));
    b = (b / f + 1) * f;
  }
  return 5.0 * static_cast<double>(b);
}

TrajectoryScale ScaleFromExtents(const Simulation& point, int width, int height) {
  TrajectoryScale scale;
  scale.x = width / FullScale(point.maxX - point.minX);
  scale.y = height / FullScale(point.maxY - point.minY);
  scale.z = height / FullScale(point.maxZ - point.minZ);
  // x and z share one scale, the one that fits both ranges into the picture.
  scale.x = scale.z = std::min(scale.x, scale.z);
  return scale;
}

TrajectoryView::TrajectoryView(int projectionIn, TrajectoryScale scaleIn, Camera cameraIn,
                               int widthIn, int heightIn)
    : projection(projectionIn),
      scale(scaleIn),
      camera(cameraIn),
      width(widthIn),
      height(heightIn) {}

// Rotates by angles[0] in the y–z plane, then by angles[1] mixing x into that, then by angles[2]
// in the picture plane, and divides by depth m / distance, so a point at depth m is scaled by
// distance / m. A zero depth or a zero distance returns the origin pixel instead of dividing by
// zero.
Pixel TrajectoryView::Perspective(double x, double y, double z) const {
  const double s1 = std::sin(camera.angles[0]), c1 = std::cos(camera.angles[0]);
  const double s2 = std::sin(camera.angles[1]), c2 = std::cos(camera.angles[1]);
  const double s3 = std::sin(camera.angles[2]), c3 = std::cos(camera.angles[2]);
  const double f = s1 * z + c1 * y;
  const double g = c1 * z - s1 * y;
  const double m = c2 * f - s2 * x + camera.offsets[2];
  const double o = s2 * f + c2 * x;
  if (m == 0.0 || camera.distance == 0.0) return {};
  const double depth = m / camera.distance;
  return {(c3 * o - s3 * g - camera.offsets[0]) / depth,
          (c3 * g + s3 * o - camera.offsets[1]) / depth};
}

Pixel TrajectoryView::Of(double x, double y, double z) const {
  // The flat projections put the surface (z = 0) at the picture's top edge and centre only the
  // horizontal axis, except XY, which is centred both ways.
  const int halfWidth = width / 2;
  const int halfHeight = height / 2;
  switch (projection) {
    case ProjectYZ:
      return {y * scale.y + halfWidth, z * scale.z};
    case ProjectXY:
      return {x * scale.x + halfWidth, y * scale.y + halfHeight};
    case Project3D: {
      const Pixel p = Perspective(x, z, y);  // trajectories pass x, z, y
      return {p.u + halfWidth, p.v + halfHeight};
    }
    default:
      return {x * scale.x + halfWidth, z * scale.z};
  }
}

Camera RunCamera(const Simulation& point, const Camera& current, TrajectoryScale scale) {
  Camera camera = current;
  // All three angles at zero is read as never set, and only then is the default oblique view put
  // in.
  if (camera.angles[0] == 0.0 && camera.angles[1] == 0.0 && camera.angles[2] == 0.0)
    camera.angles = {-1.0, 0.35, 0.0};
  double extent =
      std::max({point.maxX - point.minX, point.maxY - point.minY, point.maxZ - point.minZ, 1.0});
  // The extent is at least 1 nm and at most 1e9 nm, so infinite or unbounded extents still give a
  // finite camera.
  if (!std::isfinite(extent) || extent > 1e9) extent = 1e9;
  camera.offsets = {0.0, 0.0, 4.0 * extent};
  // At the camera's own depth offsets[2], distance / m is 0.8 × the smaller flat scale, so the
  // perspective picture comes out slightly smaller than the flat ones.
  camera.distance = std::max(std::min(scale.x, scale.z), 1e-9) * camera.offsets[2] * 0.8;
  double middleZ = (point.maxZ + point.minZ) / 2;
  if (!std::isfinite(middleZ) || std::abs(middleZ) > 1e9) middleZ = 0.0;
  // The middle of the volume moved to the centre: a shift of (u, v) pixels at the middle's depth
  // m is a camera offset of (u, v) × m / d, and the shift leaves m as it is.
  const Pixel middle = TrajectoryView(Project3D, scale, camera, 0, 0).Of(0.0, 0.0, middleZ);
  const double m =
      std::cos(camera.angles[1]) * std::cos(camera.angles[0]) * middleZ + camera.offsets[2];
  // The shift is applied only when the middle lies in front of the camera (m > 0); otherwise the
  // offsets stay at 0.
  if (m > 0.0) {
    camera.offsets[0] = middle.u * m / camera.distance;
    camera.offsets[1] = middle.v * m / camera.distance;
  }
  return camera;
}

// Swaps the red and blue bytes, so for example 0x0000FF stored for a region becomes 0xFF0000.
Rgb RegionRgb(int colour) {
  const auto c = static_cast<std::uint32_t>(colour);
  return MakeRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                 static_cast<int>((c >> 16) & 0xFF));
}

TrajectoryPath PlanTrajectory(const Trajectory& trajectory, const TrajectoryView& view,
                              const DisplayOptions& display, double minimumEnergy) {
  TrajectoryPath path;
  if (trajectory.points.empty()) return path;
  const TrajectoryPoint& first = trajectory.points.front();
  path.start = view.Of(first.x, first.y, first.z);
  const double e0 = first.energy;
  // Pen width and mark radius grow with the picture height: 750 pixels gives 2, and below 375 the
  // width truncates to 0, so the backscattered pen is raised to at least 1.
  const int wide = static_cast<int>(view.height * 2 / 750.0);
  const double radius = view.height * 2 / 750.0;
  const auto colourOf = [](const Region* region) {
    return region != nullptr ? RegionRgb(region->colour) : MakeRgb(0, 0, 0);
  };
  Pixel last = path.start;
  Rgb regionColour = colourOf(first.region);
  const bool red = trajectory.backscattered != 0 && display.showBackscattered != 0;
  path.steps.reserve(trajectory.points.size());
  for (const TrajectoryPoint& p : trajectory.points) {
    const Pixel at = view.Of(p.x, p.y, p.z);
    const double res = display.trajectoryResolution;
    // Distance is measured from the last kept point, not from the previous point. A point is
    // dropped when it moved within the resolution along either axis, unless it crosses a boundary,
    // and boundary crossings are always kept.
    if (p.crossedBoundary == 0 &&
        (std::abs(at.u - last.u) <= res || std::abs(at.v - last.v) <= res))
      continue;
    TrajectoryStep step;
    step.to = at;
    if (red) {
      step.colour = MakeRgb(255, 0, 0);
      step.penWidth = std::max(1, wide);
    } else if (display.trajectoryColoration == 1) {
      step.colour = regionColour;  // the segment keeps the colour of the region it leaves
      const Rgb here = colourOf(p.region);
      if (here != regionColour) regionColour = here;
    } else if (display.trajectoryColoration == 2) {
      // In coloration 2, full energy gives (255, 255, 0) and zero energy gives (0, 0, 255); a zero
      // starting energy draws every step at level 0.
      const int level = e0 != 0.0 ? static_cast<int>(p.energy / e0 * 255) : 0;
      step.colour = MakeRgb(level % 256, level % 256, (255 - level) % 256);
    } else {
      step.colour = MakeRgb(0, 0, 255);
    }
    // Mark modes: 1 marks boundary crossings, 2 marks every point, and 3 marks points whose energy
    // is not above minimumEnergy, which includes NaN.
    step.mark = (display.showCollisions == 1 && p.crossedBoundary != 0) ||
                display.showCollisions == 2 ||
                (display.showCollisions == 3 && !(p.energy > minimumEnergy));
    step.markRadius = radius;
    // Coloration 3 draws no connecting lines, so only the marks show.
    step.line = display.trajectoryColoration != 3;
    path.steps.push_back(step);
    last = at;
  }
  return path;
}

AddAction OnElectronAdded(int k, const Simulation& settings, int retentionStride) {
  // Index 0 draws nothing and index 1 starts a new frame. After that, sampling mode 1 draws every
  // retentionStride-th electron and none when the stride is 0 or less; any other mode draws while
  // k stays below displayedTrajectories + 21.
  if (k == 0) return AddAction::Nothing;
  if (k == 1) return AddAction::StartFrame;
  const bool shown = settings.retentionSampling == 1
                         ? retentionStride > 0 && k % retentionStride == 0
                         : k < settings.displayedTrajectories + 21;
  return shown ? AddAction::Draw : AddAction::Nothing;
}

FramePlan PlanFrame(const Simulation& point, const TrajectoryView& view,
                    const DisplayOptions& grid) {
  FramePlan plan;
  const int w = view.width;
  const int h = view.height;
  // The font height scales with the picture height: 14 pixels for 500.
  plan.fontHeight = static_cast<int>(h * 14 / 500.0);
  const Rgb black = MakeRgb(0, 0, 0);
  if (view.projection == ProjectXY) return plan;
  if (view.projection == Project3D) {
    // Axes from the origin a fifth of the volume long, and each region's boundary plane as a
    // square as wide as the volume, drawn as the trajectories are.
    const double extent = FullScale(
        std::max({point.maxX - point.minX, point.maxY - point.minY, point.maxZ - point.minZ, 0.0}));
    const double axis = extent / 5;
    const double half = extent / 2;
    const Pixel origin = view.Of(0, 0, 0);
    const char* names[] = {"X", "Y", "Z"};
    const Pixel ends[] = {view.Of(axis, 0, 0), view.Of(0, axis, 0), view.Of(0, 0, axis)};
    for (int i = 0; i < 3; ++i) {
      plan.lines.push_back({origin, ends[i], black, FrameLine::Solid});
      plan.texts.push_back({ends[i], names[i], black, FrameText::Left, true});
    }
    for (const Region& region : point.regions) {
      const double bound = region.lowerBound;
      // Unbounded planes are skipped, since they lie beyond the volume drawn.
      if (std::abs(bound) > 1e9) continue;
      Pixel corners[4];
      const double a[4] = {-half, half, half, -half};
      const double b[4] = {-half, -half, half, half};
      // For grain boundaries the square is the vertical plane x = bound, with z running from 0 to
      // the full extent; layers get a horizontal square at depth bound.
      for (int i = 0; i < 4; ++i) {
        corners[i] = point.sampleKind == GrainBoundary
                         ? view.Of(bound, a[i], std::max(0.0, b[i] + half))
                         : view.Of(a[i], b[i], bound);
      }
      for (int i = 0; i < 4; ++i)
        plan.lines.push_back(
            {corners[i], corners[(i + 1) % 4], RegionRgb(region.colour), FrameLine::Dashed});
    }
    return plan;
  }
  const Rgb grey = MakeRgb(150, 150, 150);
  const int n = std::max(1, grid.scaleGrid[0]);
  for (int i = 0; i < n; ++i) {
    // Integer division places the lines, for example h = 500 and n = 5 gives y = 0, 100, …, 400.
    // With scale.z = 1 these are labelled 0.0 to 400.0 nm, each label right-aligned at the right
    // edge.
    const double y = static_cast<double>(h / n * i);
    plan.lines.push_back({{0, y}, {static_cast<double>(w), y}, grey, FrameLine::Dotted});
    plan.texts.push_back({{static_cast<double>(w), y},
                          Format("%.1f nm", h / view.scale.z / n * i),
                          black,
                          FrameText::Right,
                          true});
  }
  // The vertical lines are labelled with the scale of the picture's horizontal axis (y in the
  // YZ projection).
  const double horizontalScale = view.projection == ProjectYZ ? view.scale.y : view.scale.x;
  const int m = std::max(1, grid.scaleGrid[1]);
  const int step = w / m;
  const double labelY = h - plan.fontHeight - 1;
  // Lines go out from the centre in both directions; w = 600 and m = 6 gives step 100 and lines at
  // 300, 400/200, 500/100 and 600/0. Labels on the left side are negative.
  for (int i = 0; i <= m / 2; ++i) {
    const double value = w / horizontalScale / m * i;
    for (int side : {1, -1}) {
      if (i == 0 && side == -1) break;  // one line and one label at the centre
      const double x = w / 2 + side * step * i;
      plan.lines.push_back({{x, static_cast<double>(h)}, {x, 0}, grey, FrameLine::Dotted});
      plan.texts.push_back(
          {{x, labelY}, Format("%.1f nm", side * value), black, FrameText::Centre, true});
    }
  }
  for (const Region& region : point.regions) {
    if (point.sampleKind == GrainBoundary) {
      // The left boundary sits one pixel right of its exact column.
      const double x1 = Clamp(region.lowerBound * view.scale.x + 1 + w / 2, w);
      const double x2 = Clamp(region.upperBound * view.scale.x + w / 2, w);
      PlanGrainBoundaries(plan, region, x1, x2, w, h);
    } else {
      PlanLayerBoundaries(plan, region, view.scale.z, w, h);
    }
  }
  return plan;
}

void PlanLayerBoundaries(FramePlan& plan, const Region& region, double scale, int w, int h) {
  // A layer reaches from lowerBound (its top) down to upperBound. Each line is labelled on the
  // layer's own side: its name under its top, its name and the depth of its bottom above the
  // bottom, so that neighbouring layers' labels never share a place.
  const Rgb colour = RegionRgb(region.colour);
  const double f = plan.fontHeight;
  // A top below the surface is moved one pixel down, so that it lands one pixel under another
  // layer's bottom line at the same depth rather than on it.
  const double top = Clamp(region.lowerBound * scale + (region.lowerBound > 0 ? 1 : 0), h);
  plan.lines.push_back({{0, top}, {static_cast<double>(w), top}, colour, FrameLine::Dashed});
  plan.texts.push_back({{0, top + 3}, " " + region.name, colour, FrameText::Left, true});
  // A layer that reaches the substrate extent, or has a nonzero savedBound, gets no bottom line or
  // depth label.
  const bool endless = region.upperBound >= SUBSTRATE_EXTENT || region.savedBound != 0.0;
  if (endless) return;
  const double bottom = Clamp(region.upperBound * scale, h);
  plan.lines.push_back({{0, bottom}, {static_cast<double>(w), bottom}, colour, FrameLine::Dashed});
  plan.texts.push_back({{0, bottom - (f + 1)},
                        " " + region.name + Format(" %.2f nm", region.upperBound),
                        colour,
                        FrameText::Left,
                        true});
}

void PlanGrainBoundaries(FramePlan& plan, const Region& region, double x1, double x2, int w,
                         int h) {
  const Rgb colour = RegionRgb(region.colour);
  plan.lines.push_back({{x1, 0}, {x1, static_cast<double>(h)}, colour, FrameLine::Dashed});
  plan.lines.push_back({{x2, 0}, {x2, static_cast<double>(h)}, colour, FrameLine::Dashed});
  const double width = std::abs(region.upperBound - region.lowerBound);
  FrameText label;
  // The label sits one text line above the distance labels that PlanFrame places at h − fontHeight
  // − 1.
  label.at = {(x1 + x2) / 2, h - 2.0 * plan.fontHeight - 2};
  label.colour = colour;
  label.align = FrameText::Centre;
  // Bounds around 1e9 or more mark an endless grain, whose width is not a meaningful number to
  // show.
  if (width < 1e9) {
    label.text = " " + region.name + Format(" %.2f nm", width);
  } else {
    // A grain reaching without end is named at the picture's edge on its side.
    label.text = " " + region.name + " Substrate";
    if (region.lowerBound < -1e9) {
      label.at.u = 0;
      label.align = FrameText::Left;
    } else if (region.upperBound > 1e9) {
      label.at.u = w;
      label.align = FrameText::Right;
    }
  }
  plan.texts.push_back(label);
}
