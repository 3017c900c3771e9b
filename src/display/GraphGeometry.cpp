/*
 * Plans a histogram graph as pixel geometry that a painter only has to draw. PlanGraph brings the
 * histogram's statistics up to date and hands the frame to PlanAxes with two tick-labelling
 * callbacks. It then fills the remaining plot area with one of four data shapes, chosen by the
 * options' graph type. PlanAxes takes the title, axis labels and tick margins off the rectangle in
 * a fixed order, so each later element is placed inside what the earlier ones left.
 * ResetGraphScale makes the options' bin and value ranges cover the whole histogram, and
 * GridForCells picks the grid of the all-graphs display.
 */
#include "display/GraphGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "display/OptionsGraph.h"
#include "results/Distribution.h"

namespace {

// Truncates toward zero and sends non-finite values to 0, so a zero-width or NaN range never
// produces a non-finite pixel.
double Trunc(double v) {
  return std::isfinite(v) ? std::trunc(v) : 0.0;
}

/// Position of the (fractional) bin index L: the stored position at trunc(L) when the histogram
/// has stored ones, else ValueOfBin(L).
double PositionAt(const Distribution& d, double index) {
  // The index is clamped to the stored positions, so the last tick, at endBin (one past the last
  // bin), shows the last stored position.
  if (d.explicitPositions && !d.positions.empty()) {
    const int i = std::clamp(static_cast<int>(index), 0, static_cast<int>(d.positions.size()) - 1);
    return d.positions[static_cast<std::size_t>(i)];
  }
  return d.ValueOfBin(index);
}

}  // namespace

std::string TickLabel(double value, int precision) {
  char text[64];
  // With width 1, %G picks fixed or exponent form by magnitude and drops trailing zeros: at
  // precision 3, 0.5 prints as 0.5 and 1234567 as 1.23E+06.
  std::snprintf(text, sizeof text, "%*.*G", 1, precision, value);
  return text;
}

void ResetGraphScale(OptionsGraph& options, Distribution& histogram) {
  // Statistics are refreshed first because the y range below is taken from them.
  if (!histogram.statisticsValid) histogram.UpdateStatistics();
  const int n = histogram.BinCount();
  options.firstBin = 0;
  // endBin is one past the last bin, so the range 0 … n covers every bin.
  options.endBin = n;
  if (histogram.explicitPositions && !histogram.positions.empty()) {
    options.xMinimum = histogram.positions.front();
    options.xMaximum = histogram.positions.back();
  } else {
    options.xMinimum = histogram.ValueOfBin(0);
    // Without stored positions, the x range runs to ValueOfBin(n), one index past the last bin;
    // stored positions instead end at the last bin's own position.
    options.xMaximum = histogram.ValueOfBin(n);
  }
  options.yMinimum = histogram.minValue;
  options.yMaximum = histogram.maxValue;
}

PlotArea PlanAxes(GraphPlan& plan, double X, double Y, double w, double h, const AxesLook& look,
                  const std::function<std::string(int)>& yTick,
                  const std::function<std::optional<std::string>(int)>& xTick) {
  // The font follows the rectangle height: 14 px at 500 px high, 7 px at 250.
  const int c = static_cast<int>(h * 14 / 500.0);
  if (look.showScales) {
    if (look.showTitle) {
      // The title takes a quarter more than one line of text, and everything below moves down by
      // that much.
      const int titleHeight = c + c / 4;
      plan.texts.push_back(
          {{X + w / 2, Y}, look.title, GraphText::Centre, true, false, titleHeight});
      Y += titleHeight;
      h -= titleHeight;
    }
    Y += look.topAxisSpace;
    h -= look.topAxisSpace;
    // Axis labels take fixed margins. X moves 3c + 2 right while w shrinks by 3c + 18, and the top
    // drops 20 px. With c 14, the plot starts 44 px further right and is 60 px narrower.
    if (look.showAxisLabels) {
      plan.texts.push_back(
          {{X + w / 2, Y + h - c - 2}, look.xLabel, GraphText::Centre, true, false, c});
      plan.texts.push_back({{X + 10, Y + h / 2}, look.yLabel, GraphText::Centre, true, true, c});
      Y += 20;
      X += 3 * c + 2;
      h -= c + 22;
      w -= 3 * c + 18;
    }
    // Tick labels need room left of the y axis (3.5c) and below the x axis (2c).
    if (look.showTabs) {
      X += Trunc(3.5 * c);
      h -= 2 * c;
      w -= Trunc(3.5 * c);
    }
    plan.axes.push_back({{Trunc(X), Trunc(Y)}, {Trunc(X), Trunc(Y + h)}});
    plan.axes.push_back({{Trunc(X), Trunc(Y + h)}, {Trunc(X + w), Trunc(Y + h)}});
    // The axes sit on the left and bottom lines; the plot then starts one pixel inside them so the
    // data does not cover the axes.
    const double axisX = X;
    X += 1;
    h -= 1;
    w -= 1;
    if (look.showTabs) {
      const int ky = std::max(1, look.tabsY);
      for (int j = 0; j <= ky; ++j) {
        // Tick j counts up from the bottom: j 0 lies at Y + h and j ky at Y. The +1 and +6 offsets
        // line the tick and its label up with the axis, which lies one pixel outside the plot.
        const double yj = Y + (h - h / ky * j);
        plan.ticks.push_back({{Trunc(axisX), Trunc(yj + 1)}, {Trunc(X - 9), Trunc(yj + 1)}});
        plan.texts.push_back(
            {{Trunc(X - 8), Trunc(yj + 6)}, yTick(j), GraphText::Right, false, false, c});
      }
      const int kx = std::max(1, look.tabsX);
      // Starts far to the left so that the first label is always kept.
      double freeFrom = -1e300;  // where the last label kept ends, with a gap
      for (int j = 0; j <= kx; ++j) {
        const double xj = Trunc(axisX + w / kx * j);
        plan.ticks.push_back({{xj, Trunc(Y + h + 1)}, {xj, Trunc(Y + h + 9)}});
        if (const std::optional<std::string> label = xTick(j)) {
          const double centre = Trunc(X + w / kx * j);
          const double half = LabelWidth(label->size(), c) / 2;
          // With thinLabels, a label is dropped when its left edge falls before the previous kept
          // label's end plus a gap of c. With c 14, a 4-character label centred at 100 spans 80.4
          // … 119.6, so the next label must start at 133.6 or later.
          if (look.thinLabels && centre - half < freeFrom) continue;
          freeFrom = centre + half + c;
          plan.texts.push_back(
              {{centre, Trunc(Y + h + 8)}, *label, GraphText::Centre, true, false, c});
        }
      }
    }
  }
  return {X, Y, w, h};
}

GraphPlan PlanGraph(double X, double Y, double w, double h, OptionsGraph& o, Distribution& d) {
  GraphPlan plan;
  // The histogram is refreshed before its bin count and values are read.
  if (!d.statisticsValid) d.UpdateStatistics();
  const int n = d.BinCount();
  const AxesLook look{o.showScales, o.showAxisLabels, o.showTitle, o.showTabs, o.tabsX,
                      o.tabsY,      d.title,          d.xLabel,    d.yLabel};
  const int ky = std::max(1, o.tabsY), kx = std::max(1, o.tabsX);
  // 25 px are kept free at the right edge of the rectangle before the frame is planned.
  const PlotArea area = PlanAxes(
      plan, X, Y, w - 25, h, look,
      [&](int j) { return TickLabel(o.yMinimum + j * (o.yMaximum - o.yMinimum) / ky, 3); },
      [&](int j) -> std::optional<std::string> {
        // Every second label when the ticks are many, so that they do not run into each other.
        if (j % 2 != 0 && kx >= 3) return std::nullopt;
        // Tick j maps linearly onto the visible bins: with bins 0 to 100 and kx 10, tick 3 shows
        // the position of bin 30.
        const double index = o.firstBin + static_cast<double>(o.endBin - o.firstBin) * j / kx;
        return TickLabel(PositionAt(d, index), 2);
      });
  plan.plot = area;
  X = area.x;
  Y = area.y;
  w = area.width;
  h = area.height;
  plan.graphType = o.graphType;
  // With fewer than two bins, only the frame is planned.
  if (n < 2) return plan;
  // The visible range is clamped into the bins and kept non-decreasing, so options left over from
  // another histogram cannot index out of range.
  const int first = std::clamp(o.firstBin, 0, n);
  const int end = std::clamp(o.endBin, first, n);
  const double E = h;
  const double span = o.yMaximum - o.yMinimum;
  // Pixels per value unit; an empty or non-finite y span gives 0, which draws every bin at the
  // bottom.
  const double s = span > 0 && std::isfinite(span) ? E / span : 0.0;
  const auto height = [&](int i) {
    if (i < 0 || i >= n) return 0.0;
    const double b = s * (d.values[static_cast<std::size_t>(i)] - o.yMinimum);
    // Heights are clamped to the plot, so values outside the y range sit on its bottom or top
    // edge.
    return std::isfinite(b) ? std::clamp(b, 0.0, E) : 0.0;
  };
  const auto at = [&](int i) { return X + d.BinAxisCoordinate(i, o.xMinimum, o.xMaximum, w); };
  const double steps = d.binWidth > 0 ? (o.xMaximum - o.xMinimum) / d.binWidth : 0.0;
  // Half a bar width is the plot width over the bin count in the x range, halved. An x range of 0
  // to 10 with binWidth 0.5 and w 400 gives 20 steps and bars 20 px wide.
  const double half = steps > 0 && std::isfinite(steps) ? w / steps * 0.5 : 0.0;
  // When the integer width over the gaps between visible bins is below 2 px, the options
  // themselves switch to vertical lines. With w 300 and 200 bins, 300 / 199 is 1, so the switch
  // happens and stays for later graphs.
  if (o.graphType == BarGraph && end != first + 1 && end > first + 1 &&
      static_cast<int>(w) / (end - first - 1) < 2)
    o.graphType = VerticalLines;
  plan.graphType = o.graphType;
  switch (o.graphType) {
    case ContinuousLine:
      if (end > first) {
        // The line starts at the plot's left edge rather than at the first bin's own coordinate.
        plan.line.push_back({Trunc(X), Trunc(Y + E - height(first))});
        for (int i = first + 1; i < end; ++i)
          plan.line.push_back({Trunc(at(i)), Trunc(Y + E - height(i))});
      }
      break;
    case BarGraph:
      for (int i = first; i < end; ++i) {
        const double centre = at(i);
        GraphBar bar;
        bar.left = Trunc(std::max(centre - half, X));
        bar.right = Trunc(std::min(centre + half, X + w));
        bar.top = Trunc(Y + E - height(i) + 1);
        bar.bottom = Trunc(Y + h + 1);
        // Bars left with no width after clipping to the plot are not planned.
        if (bar.right > bar.left) plan.bars.push_back(bar);
      }
      break;
    case VerticalLines:
      for (int i = first; i < end; ++i)
        plan.verticals.push_back(
            {{Trunc(at(i)), Trunc(Y + h)}, {Trunc(at(i)), Trunc(Y + E - height(i))}});
      break;
    // Points and any unknown type are drawn as points.
    default:
      for (int i = first; i < end; ++i)
        plan.points.push_back({Trunc(at(i)), Trunc(Y + E - height(i))});
      break;
  }
  return plan;
}

// More than six graphs get 3 by 3, five or six get 3 by 2, one gets a single cell, and any other
// count, zero and negatives included, gets 2 by 2.
GraphGrid GridForCells(int cells) {
  if (cells > 6) return {3, 3};
  if (cells >= 5) return {3, 2};
  if (cells == 1) return {1, 1};
  return {2, 2};
}
