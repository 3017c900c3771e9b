/*
 * Bins weighted values into a fixed-size array whose bin positions come from the range minimum …
 * maximum on a linear or log10 scale or, for a histogram read from a binary record, from stored
 * positions. Add and Merge change the contents and clear statisticsValid. UpdateStatistics
 * recomputes the extremes, the non-zero span and the bin width, then sets statisticsValid again.
 * Write and Read use the same field order, and WriteText prints one line per bin.
 */
#include "results/Distribution.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "simulation/io/BinaryStream.h"
#include "simulation/quorel_error.h"

// A negative bin count gives an empty histogram instead of an invalid vector size.
Distribution::Distribution(int binCount, double minimumValue, double maximumValue,
                           bool isLogarithmic, std::string titleText, std::string xText,
                           std::string yText)
    : title(std::move(titleText)),
      xLabel(std::move(xText)),
      yLabel(std::move(yText)),
      values(static_cast<std::size_t>(binCount > 0 ? binCount : 0), 0.0),
      minimum(minimumValue),
      maximum(maximumValue),
      logarithmic(isLogarithmic ? 1 : 0) {}

double Distribution::BinOfValue(double v) const {
  // Example: minimum 0, maximum 10 and 11 bins give last 10, so v = 3.7 maps to 3.7, which Add
  // truncates to bin 3. Log bins with minimum 1, maximum 1000 and 4 bins map v = 50 to about 1.70,
  // which is bin 1.
  const double last = BinCount() - 1;
  if (logarithmic) {
    if (v <= 0) return -1;
    return (std::log10(v) - std::log10(minimum)) / (std::log10(maximum) - std::log10(minimum)) *
           last;
  }
  return (v - minimum) / (maximum - minimum) * last;
}

double Distribution::ValueOfBin(double i) const {
  const int n = BinCount();
  // This guards the division by n − 1 for a single bin. On a log scale, bin 1 of minimum 1,
  // maximum 1000 and 4 bins is 10^(3·1/3) = 10.
  if (n == 1 || i <= 0) return minimum;
  if (logarithmic) {
    return std::pow(
        10.0, (std::log10(maximum) - std::log10(minimum)) * i / (n - 1) + std::log10(minimum));
  }
  return i / (n - 1) * (maximum - minimum) + minimum;
}

int Distribution::Add(double v, double weight) {
  // The flag is cleared even when the value is rejected.
  statisticsValid = 0;
  if (explicitPositions) return -1;
  const double b = BinOfValue(v);
  // A degenerate range (minimum = maximum) gives no finite bin: the value has no place.
  if (!std::isfinite(b) || b >= BinCount() || b < 0) return -1;
  // Truncation floors here because b ≥ 0. A value at maximum, or up to one step past it, lands in
  // the last bin.
  const int i = static_cast<int>(b);
  values[static_cast<std::size_t>(i)] += weight;
  ++hitCount;
  return i;
}

void Distribution::Merge(const Distribution& other) {
  // Only the bins both histograms have are added, but the full hit count of other is.
  const std::size_t n = std::min(values.size(), other.values.size());
  for (std::size_t i = 0; i < n; ++i) values[i] += other.values[i];
  hitCount += other.hitCount;
  statisticsValid = 0;
}

void Distribution::Clear() {
  for (double& value : values) value = 0.0;
  // Range, flags, bin width and bin count are kept; only contents, hits and statistics are reset.
  if (explicitPositions) {
    for (double& position : positions) position = 0.0;
  }
  hitCount = 0;
  maxValue = minValue = 0.0;
  endIndex = firstIndex = 0;
  statisticsValid = 0;
}

void Distribution::UpdateStatistics() {
  const std::size_t n = values.size();
  if (n == 0) {
    statisticsValid = 1;
    return;
  }
  maxValue = 0.0;
  // The search starts above any content so the first bin sets minValue. An all-zero histogram
  // leaves firstIndex at n − 1 and endIndex at n.
  minValue = 1e200;
  std::size_t last = 0;
  firstIndex = n - 1;
  if (!explicitPositions) binWidth = (maximum - minimum) / static_cast<double>(n);
  // With stored positions, the range only widens to cover them, and binWidth becomes the smallest
  // gap between any two positions, compared pairwise.
  const bool stored = explicitPositions && positions.size() >= n;
  for (std::size_t i = 0; i < n; ++i) {
    maxValue = std::max(maxValue, values[i]);
    minValue = std::min(minValue, values[i]);
    if (values[i] != 0) {
      last = i;
      if (i < firstIndex) firstIndex = i;
    }
    if (stored) {
      maximum = std::max(maximum, positions[i]);
      minimum = std::min(minimum, positions[i]);
      for (std::size_t j = i + 1; j < n; ++j) {
        binWidth = std::min(binWidth, std::fabs(positions[j] - positions[i]));
      }
    }
  }
  // last stays 0 both when only bin 0 is non-zero and when none is; values[0] tells these cases
  // apart.
  endIndex = (last != 0 || values[0] != 0) ? last + 1 : n;
  statisticsValid = 1;
}

double Distribution::FindPosition(double v) const {
  if (!explicitPositions) return BinOfValue(v);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] == v) return static_cast<double>(i);
  }
  return -1;
}

double Distribution::AxisCoordinate(double v, double a, double b, double length) const {
  if (a > b || length <= 0) return 0.0;
  if (logarithmic) {
    if (v <= 0 || a <= 0 || b <= 0) return 0.0;
    return (std::log10(v) - std::log10(a)) * length / (std::log10(b) - std::log10(a));
  }
  return (v - a) * length / (b - a);
}

double Distribution::BinAxisCoordinate(int i, double a, double b, double length) const {
  if (i < 0 || i >= BinCount()) return 0.0;
  const bool stored = explicitPositions && static_cast<std::size_t>(i) < positions.size();
  return AxisCoordinate(stored ? positions[static_cast<std::size_t>(i)] : ValueOfBin(i), a, b,
                        length);
}

double& Distribution::At(int i) {
  if (i < 0 || i >= BinCount()) {
    throw quorel_error("Distribution bin " + std::to_string(i) + " is outside 0 … " +
                       std::to_string(BinCount() - 1));
  }
  return values[static_cast<std::size_t>(i)];
}

double Distribution::At(int i) const {
  return const_cast<Distribution*>(this)->At(i);
}

void Distribution::WriteText(std::ostream& out) {
  // UpdateStatistics may widen minimum and maximum, which ValueOfBin uses for bins past the stored
  // positions.
  if (explicitPositions && !statisticsValid) UpdateStatistics();
  out << title << '\n' << xLabel << '\t' << yLabel << '\n';
  for (int i = 0; i < BinCount(); ++i) {
    // A histogram read with stored positions is written at those positions, where its values
    // were binned, not at positions computed from its range.
    const auto bin = static_cast<std::size_t>(i);
    const double position =
        explicitPositions && bin < positions.size() ? positions[bin] : ValueOfBin(i);
    out << position << '\t' << values[bin] << '\n';
  }
}

void Distribution::Write(std::ostream& out) const {
  BinaryWriter w(out);
  w.I32(kRecordVersion);
  w.I32(BinCount());
  w.F64(minimum);
  w.F64(maximum);
  w.I32(logarithmic);
  w.I32(explicitPositions);
  w.Str(title);
  w.Str(xLabel);
  w.Str(yLabel);
  for (std::size_t i = 0; i < values.size(); ++i) {
    w.F64(values[i]);
    // A missing position is written as 0, so every bin keeps its pair and Read stays aligned.
    if (explicitPositions) w.F64(i < positions.size() ? positions[i] : 0.0);
  }
}

void Distribution::Read(std::istream& in) {
  BinaryReader r(in);
  // The version word is consumed either way, and any later version is accepted.
  if (r.I32() < 2040601) return;
  const std::int32_t n = r.I32();
  if (n < 0) throw quorel_error("A histogram has a negative number of bins.");
  const double low = r.F64();
  const double high = r.F64();
  Distribution read(0, low, high, false, "", "", "");
  read.logarithmic = r.I32();
  read.explicitPositions = r.I32();
  read.title = r.Str();
  read.xLabel = r.Str();
  read.yLabel = r.Str();
  // The bins grow as they are read, so a wrong count ends in an error, not a huge allocation.
  for (std::int32_t i = 0; i < n; ++i) {
    read.values.push_back(r.F64());
    if (read.explicitPositions) read.positions.push_back(r.F64());
  }
  *this = std::move(read);
}
