/*
 * Conversions behind the display dialogs, free of widgets: each function maps one typed value to
 * the value stored or shown beside it, guarding against zero divisors and non-finite results.
 */
#include "dialogs/DisplayDialogRules.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "display/OptionsGraph.h"
#include "results/Distribution.h"

namespace {

// With explicit positions the bin is clamped into the list: for 5 positions, bin 9 gives the fifth
// and bin −2 the first.
double PositionOfBin(const Distribution& d, int bin) {
  if (d.explicitPositions && !d.positions.empty()) {
    const int last = static_cast<int>(d.positions.size()) - 1;
    return d.positions[static_cast<std::size_t>(bin < 0 ? 0 : bin > last ? last : bin)];
  }
  return d.ValueOfBin(bin);
}

int BinOf(const Distribution& d, double x) {
  const double bin = d.BinOfValue(x);
  return std::isfinite(bin) ? static_cast<int>(bin) : 0;
}

}  // namespace

// A resolution of 2 pixels shows as 80 percent; ResolutionStored turns 80 back into 2.
double ResolutionShown(double resolution) {
  return 100.0 - 10.0 * resolution;
}

double ResolutionStored(double shown) {
  return (100.0 - shown) / 10.0;
}

void SetFirstBin(OptionsGraph& o, const Distribution& d, int bin) {
  o.firstBin = bin;
  o.xMinimum = PositionOfBin(d, bin);
}

void SetEndBin(OptionsGraph& o, const Distribution& d, int bin) {
  o.endBin = bin;
  o.xMaximum = PositionOfBin(d, bin);
}

void SetXMinimum(OptionsGraph& o, const Distribution& d, double x) {
  o.xMinimum = x;
  o.firstBin = BinOf(d, x);
}

void SetXMaximum(OptionsGraph& o, const Distribution& d, double x) {
  o.xMaximum = x;
  o.endBin = BinOf(d, x);
}

double ZForX(double x, int width, int height) {
  return width != 0 ? x * height / width : 0.0;
}

double XForZ(double z, int width, int height) {
  return height != 0 ? z * width / height : 0.0;
}

double IndexToExtent(int index, double count, double extent) {
  return count != 0 ? index / count * extent : 0.0;
}

int ExtentToIndex(double x, double count, double extent) {
  const double index = extent != 0 ? x / extent * count : 0.0;
  // The check keeps a non-finite or out-of-range result from the int conversion: count 100, extent
  // 50 and x 12.5 give index 25.
  return std::isfinite(index) && std::abs(index) < 2e9 ? static_cast<int>(index) : 0;
}

// −45 becomes 0, −90 and 200 become 180, and 0 through 180 stay.
double LimitTakeOff(double degrees) {
  if (degrees > -90 && degrees < 0) return 0;
  if (degrees > 180 || degrees <= -90) return 180;
  return degrees;
}

double LimitAzimuth(double degrees) {
  return degrees < -180 ? -180 : degrees > 180 ? 180 : degrees;
}

double DirectionAngle(double a, double b) {
  if (a == 0) return b >= 0 ? 90.0 : 270.0;
  float c = std::atan(static_cast<float>(b / a));  // single precision, as the widget turns
  if (a < 0) c += 3.1415927f;
  if (a > 0 && b < 0) c = static_cast<float>(c + 6.2831854820251465);
  return c * 180 / 3.1415926539;
}

double NumberOrZero(const char* text) {
  const std::string word = std::string(text).substr(0, 90);
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  // strtod skips leading blanks and stops at the first character that is not part of a number, so
  // "12abc" gives 12, while "abc", "inf" or "nan" give 0.
  return end == word.c_str() || !std::isfinite(value) ? 0.0 : value;
}
