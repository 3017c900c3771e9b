#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// How graphs look and what range they show. The appearance is stored in a small tagged record
// (the user's defaults file "Graph_Settings_Defaults.dat"); the visible range follows the data
// unless the user sets it.

/// An options record that can be written, read and reset.
class OptionsGroup {
 public:
  virtual ~OptionsGroup() = default;
  virtual void Write(std::ostream& out) const { (void)out; }
  /// Writes the record to a file: 0, or 5 when it cannot be written (`error` says why).
  int Save(const std::string& fileName, std::string* error = nullptr) const {
    return SaveToFile(fileName, error);
  }
  virtual int SaveToFile(const std::string& fileName, std::string* error = nullptr) const;
  virtual void Read(std::istream& in) { (void)in; }
  /// Reads the record from a file: 0, or 5 when it cannot be opened or read (`error` says why).
  int Load(const std::string& fileName, std::string* error = nullptr) {
    return LoadFromFile(fileName, error);
  }
  virtual int LoadFromFile(const std::string& fileName, std::string* error = nullptr);
  virtual void SetDefaults() {}
};

/// Graph types.
enum GraphType : int { ContinuousLine = 0, BarGraph = 1, VerticalLines = 2, PointsGraph = 3 };

inline constexpr const char* kGraphOptionsFile = "Graph_Settings_Defaults.dat";
inline constexpr std::int32_t kGraphOptionsVersion = 4040901;

class OptionsGraph : public OptionsGroup {
 public:
  OptionsGraph() { SetDefaults(); }

  /// "*GRAPH_OPT_BEG", the version word, the eight stored fields, "*GRAPH_OPT_END".
  void Write(std::ostream& out) const override;
  /// Finds the begin tag and reads the fields (a record older than 3010404 holds none). Throws
  /// quorel_error when the record is cut off.
  void Read(std::istream& in) override;
  void SetDefaults() override;

  std::int32_t graphType = BarGraph;
  std::int32_t showScales = 1;
  std::int32_t showAxisLabels = 1;
  std::int32_t showTitle = 1;
  std::int32_t showTabs = 1;
  std::int32_t tabsX = 10;          ///< intervals between x ticks
  std::int32_t tabsY = 5;           ///< intervals between y ticks
  std::uint32_t colour = 0xFF0000;  ///< 0x00RRGGBB of the data
  // The visible range: not stored.
  double xMinimum = 0.0;
  double xMaximum = 1.0;
  double yMinimum = 0.0;
  double yMaximum = 1.0;
  int firstBin = 0;
  int endBin = 0;
};
