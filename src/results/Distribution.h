#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// A one-dimensional histogram with linear or logarithmic (log10) bins. Bin i holds values v
// with i ≤ (v − minimum)/step < i + 1, step = (maximum − minimum)/(n − 1): its position
// minimum + i·step is its left edge and the last bin, at `maximum`, reaches one step beyond.
class Distribution {
 public:
  Distribution(int binCount, double minimum, double maximum, bool logarithmic, std::string title,
               std::string xLabel, std::string yLabel);

  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::vector<double> values;     ///< bin contents
  std::vector<double> positions;  ///< stored bin positions, used only with explicitPositions
  double minimum = 0.0;           ///< position of bin 0
  double maximum = 0.0;           ///< position of the last bin
  int logarithmic = 0;
  int explicitPositions = 0;  ///< set only by reading a file
  int hitCount = 0;           ///< values binned by Add since creation or Clear
  double maxValue = 0.0;      ///< statistics, see UpdateStatistics
  double minValue = 0.0;
  std::uint64_t endIndex = 0;
  std::uint64_t firstIndex = 0;
  double binWidth = 1e99;
  int statisticsValid = 0;

  int BinCount() const { return static_cast<int>(values.size()); }
  /// Fractional bin index of a value (not truncated); −1 for v ≤ 0 on a logarithmic histogram.
  double BinOfValue(double v) const;
  /// Position of bin i: minimum for n = 1 or i ≤ 0.
  double ValueOfBin(double i) const;
  /// Adds `weight` to the bin of v; returns the bin, or −1 when v has no bin (out of range, or
  /// the histogram holds stored positions).
  int Add(double v, double weight = 1.0);
  void Clear();
  /// Adds the bins and hits of a histogram of the same bins (another thread's share of a point).
  void Merge(const Distribution& other);
  /// Largest and smallest content, first and one-past-last non-zero bins, bin width.
  void UpdateStatistics();
  /// Index of the stored position equal to v (−1 if none), or BinOfValue without stored ones.
  double FindPosition(double v) const;
  /// v mapped from [a, b] onto [0, length] on this histogram's scale; 0 when a > b, length ≤ 0
  /// or, on a log scale, any of v, a, b ≤ 0.
  double AxisCoordinate(double v, double a, double b, double length) const;
  /// AxisCoordinate of bin i's position; 0 for i outside the bins.
  double BinAxisCoordinate(int i, double a, double b, double length) const;
  /// Bin content with index check: throws quorel_error outside the bins.
  double& At(int i);
  double At(int i) const;
  /// Text form: title; x label, tab, y label; one "position<TAB>value" line per bin, at the
  /// stored positions when the histogram has them.
  void WriteText(std::ostream& out);

  /// Version word of the binary form written by Write.
  static constexpr std::int32_t kRecordVersion = 2050000;
  /// Binary form: version, bin count, range, flags, the three texts, the bins (each followed by
  /// its position when positions are stored).
  void Write(std::ostream& out) const;
  /// Reads the binary form. A record older than 2040601 holds nothing more and leaves the
  /// histogram as it is; a truncated or malformed record throws quorel_error and also leaves
  /// it unchanged.
  void Read(std::istream& in);
};
