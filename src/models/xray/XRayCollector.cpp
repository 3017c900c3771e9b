#include "models/xray/XRayCollector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "models/FastMath.h"
#include "models/FastMathVector.h"
#include "models/xray/EmissionPath.h"
#include "models/xray/IonisationCrossSections.h"
#include "models/xray/Rings.h"
#include "models/xray/XRayLines.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"

using namespace emission_path;

namespace {

// The room a list that keeps its storage grows to when `more` items beyond its `size` do not fit
// in `room`: at least double, so that the growing stops after the first trajectories.
std::size_t RoomFor(std::size_t size, std::size_t more, std::size_t room) {
  return size + more <= room ? room : std::max(size + more, 2 * room);
}

// A list that keeps its storage from trajectory to trajectory, where an append after Reserve is
// a store and a count (no check of the capacity for each item).
template <typename T>
class ScratchList {
 public:
  void Clear() { size_ = 0; }
  /// Room for `more` items beyond the size.
  void Reserve(std::size_t more) { items_.resize(RoomFor(size_, more, items_.size())); }
  T& Append() { return items_[size_++]; }  // after Reserve
  /// The free items past the end, `count` of which Grow then takes into the list.
  T* Tail() { return items_.data() + size_; }
  void Grow(std::size_t count) { size_ += count; }

  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + size_; }

 private:
  std::vector<T> items_;
  std::size_t size_ = 0;
};

// The horizontal projections of the flights that fill arrays (about the beam axis), one
// coordinate a column, and their flights: the segments to be cut into rings.
struct SegmentColumns {
  ScratchList<float> x0, y0, x1, y1;
  ScratchList<std::uint32_t> flights;

  /// Empty, with room for `count` segments (and four more for Append4's stores).
  void Start(std::size_t count) {
    for (ScratchList<float>* c : {&x0, &y0, &x1, &y1}) {
      c->Clear();
      c->Reserve(count + 4);
    }
    flights.Clear();
    flights.Reserve(count + 4);
  }
  void Append(double xLo, double yLo, double xHi, double yHi, std::uint32_t flight) {
    x0.Append() = static_cast<float>(xLo);
    y0.Append() = static_cast<float>(yLo);
    x1.Append() = static_cast<float>(xHi);
    y1.Append() = static_cast<float>(yHi);
    flights.Append() = flight;
  }
  RingSegments View() const {
    return {x0.begin(), y0.begin(), x1.begin(), y1.begin(), flights.begin(), flights.size()};
  }
};

// One slice's share of a flight's production. A flight's depth span z_lo … z_hi divides among
// the slices in proportion to the part of the span in each (a flight within one slice gives it
// the whole, share 1); everything at or beyond the last slice goes to the last one. The entries
// of all flights are kept in flight order, so that each slice receives its additions in that
// order.
struct SliceEntry {
  std::uint32_t flight;
  int slice;
  double share;
};

// A flight's division among the slices: its first and last slice, the share of the first (1
// when it is also the last), of the last and of each one between.
struct SliceSplit {
  int first, last;
  double firstShare, lastShare, middleShare;
};

SliceSplit SplitOf(int n, double zLo, double zHi, double step) {
  const auto sliceOf = [&](double z) {
    const double k = z / step;
    return !(k < n) ? n : static_cast<int>(k);  // NaN too
  };
  int last = sliceOf(zHi);
  int first = n - 1;
  if (last >= n) {
    last = n - 1;
  } else {
    first = sliceOf(zLo);
  }
  // A flight within one slice is nearly as frequent as one across several, and which it is
  // cannot be foreseen: the shares of both cases are computed and the right one chosen.
  const double span = zHi - zLo;
  const double shares[2] = {((first + 1) * step - zLo) / span, 1.0};
  return {first, last, shares[first == last], (zHi - last * step) / span, step / span};
}

// The entries of a flight's middle slices after the two that its first four entries hold
// (first + 3 … last − 1), written from e[4] on (e is the flight's first entry).
QUOREL_ALWAYS_INLINE void AppendFurtherMiddles(SliceEntry* e, std::uint32_t flight, int first,
                                               int last, double middleShare) {
  for (int i = first + 3; i < last; ++i) e[i - first + 1] = {flight, i, middleShare};
}

QUOREL_ALWAYS_INLINE void AppendSlices(std::uint32_t flight, const SliceSplit& split,
                                       ScratchList<SliceEntry>& entries) {
  // The first four entries are written whatever their number and the count taken, without a
  // branch on it. The entries of one flight name different slices, so their order among
  // themselves does not matter.
  const int first = split.first, last = split.last;
  const int count = std::max(last - first + 1, 1);
  entries.Reserve(static_cast<std::size_t>(count) + 3);
  SliceEntry* e = entries.Tail();
  e[0] = {flight, first, split.firstShare};
  e[1] = {flight, last, split.lastShare};
  e[2] = {flight, first + 1, split.middleShare};
  e[3] = {flight, first + 2, split.middleShare};
  AppendFurtherMiddles(e, flight, first, last, split.middleShare);
  entries.Grow(static_cast<std::size_t>(count));
}

// The energy a flight's mean energy must exceed to ionise a shell: its edge, where the edge
// counts (K above 0, the others above 0.15 keV); none otherwise (infinity).
double IonisingAbove(int shell, float edge) {
  const float threshold = shell == 0 ? 0.0f : 0.15f;
  return edge > threshold ? static_cast<double>(edge) : HUGE_VAL;
}

// μρ of the regions an emitter's line crosses on its way out, by region number, each taken once
// it is first needed. A trajectory's table starts empty: its entries carry the number of the
// trajectory that filled them.
class PathMuRho {
 public:
  /// An empty table for `series` series and `regions` regions.
  void Start(std::size_t series, std::size_t regions) {
    regions_ = regions;
    if (entries_.size() < series * regions) entries_.assign(series * regions, {});
    ++trajectory_;
  }
  /// μρ for series `series` of the region whose place among the Simulation's regions is
  /// `regionIndex`.
  double Of(std::size_t series, std::size_t regionIndex, const Simulation& s,
            const Element_Info& emitter, int shell, const Region& region) {
    Entry& e = entries_[series * regions_ + regionIndex];
    if (e.trajectory != trajectory_) {
      e = {trajectory_, RegionMuRho(s, emitter.z, shell, region)};
    }
    return e.muRho;
  }

 private:
  struct Entry {
    std::uint64_t trajectory = 0;
    double muRho = 0.0;
  };
  std::vector<Entry> entries_;
  std::size_t regions_ = 0;
  std::uint64_t trajectory_ = 0;
};

// The ionisations of a shell along a trajectory, one array per quantity: the flight, the cross
// section's energy, the ionising length and the emission exponent, then the production (generated
// intensity) and the emission factor. Each array keeps its storage from trajectory to trajectory.
struct Ionisations {
  std::vector<std::uint32_t> flight;
  std::vector<float> energy, generated;
  std::vector<double> length, exponent, emission;
  std::size_t size = 0;

  /// Room for `more` beyond the size.
  void Reserve(std::size_t more) {
    const std::size_t room = RoomFor(size, more, flight.size());
    if (room == flight.size()) return;
    flight.resize(room);
    energy.resize(room);
    generated.resize(room);
    length.resize(room);
    exponent.resize(room);
    emission.resize(room);
  }
  void Append(std::uint32_t f, float e, double l, double x) {  // after Reserve
    flight[size] = f;
    energy[size] = e;
    length[size] = l;
    exponent[size] = x;
    ++size;
  }
};

// One shell of one element of the sample, and its ionisations along the trajectory in flight
// order. Each of its sums is added to in the same order as flight by flight, so the totals and
// arrays come out the same to the last bit.
struct ShellSeries {
  Element_Info* element;
  const Region* region;
  int shell;
  float edge;
  double ionisingAbove;  ///< the mean energy above which a flight ionises the shell
  double muRho;          ///< μρ of the element's region for this shell's line
  /// In the top layer the path out is the depth alone: the collector keeps each ionisation's
  /// depth and takes the exponents (TopLayerExponent) of the whole series at once.
  bool topLayer;
  bool arrays;  ///< depth and radial arrays to fill
  Ionisations ionisations;
};

// What one series produces along a flight, kept by flight for the arrays' passes: the generated
// and emitted production. The flights between a series' first and last that it does not ionise
// hold −0, whose product with a share (finite) is ±0: an addition that leaves every sum as it is,
// since a sum that starts at +0 never becomes −0 (x + y is −0 only for x and y both −0).
struct FlightProduction {
  float generated, emitted;
};
// The productions of two series side by side, a flight's in one 16-byte row.
struct FlightProductions {
  FlightProduction of[2];
};

// The four-lane passes.
#include "models/xray/XRayCollector4.h"

// What each ionisation of a series generates, the cross section times the length in single
// precision: Casnati's several at a time.
void ComputeProduction(const Simulation& s, ShellSeries& series) {
  Ionisations& list = series.ionisations;
  if (s.ionisationCrossSectionFn == &Casnati) {
    CasnatiProduction(series.edge, list.energy.data(), list.length.data(), list.size,
                      list.generated.data());
    return;
  }
  const char* line = kShellLineNames[static_cast<std::size_t>(series.shell)];
  for (std::size_t i = 0; i < list.size; ++i) {
    list.generated[i] = static_cast<float>(
        s.ionisationCrossSectionFn(series.element->z, series.edge, list.energy[i], line) *
        list.length[i]);
  }
}

// The emission factors e^exponent of a series, four at a time where the processor can; in the
// top layer the exponents first (TopLayerExponent), from the depths kept in their place.
void ComputeEmissionFactors(ShellSeries& series, double pathFactor) {
  Ionisations& list = series.ionisations;
  std::size_t i = 0;
  double* x = list.exponent.data();
  double* f = list.emission.data();
  const double muRho = series.muRho;
#if QUOREL_VECTOR_MATH
  if (fastmath::kInlineAgrees) i = EmissionFactors4(series, pathFactor);
#endif
  for (; i < list.size; ++i) {
    if (series.topLayer) x[i] = TopLayerExponent(muRho, x[i], pathFactor);
    f[i] = FastExp(x[i]);
  }
}

static_assert(sizeof(FlightProductions) == 16, "a flight's productions are read as one row");

// Adds a series' production to its element's totals and lines, in flight order, and keeps it by
// flight in `byFlight` for the arrays (room for every flight).
void AddSums(const ShellSeries& series, FlightProductions* byFlight, int slot) {
  Element_Info& element = *series.element;
  const auto j = static_cast<std::size_t>(series.shell);
  const double weight = series.region->density * element.weightFraction;
  const std::size_t firstLine = j == 0 ? 0 : j == 1 ? 4 : 8;
  const std::size_t lineCount = j == 2 ? 1 : 4;
  double generated = element.generatedIntensity[j];
  double emitted = element.emittedIntensity[j];
  double lines[4] = {};
  for (std::size_t l = 0; l < lineCount; ++l) lines[l] = element.lineIntensity[firstLine + l];
  const std::uint32_t firstFlight = series.ionisations.flight[0];
  const std::uint32_t lastFlight = series.ionisations.flight[series.ionisations.size - 1];
  if (series.arrays && series.ionisations.size != lastFlight - firstFlight + 1) {
    for (std::uint32_t f = firstFlight; f <= lastFlight; ++f) byFlight[f].of[slot] = {-0.0f, -0.0f};
  }
  // The sums in flight order; `addToLines` adds each emitted amount to the lines.
  const auto sum = [&](auto addToLines) {
    const Ionisations& list = series.ionisations;
    for (std::size_t i = 0; i < list.size; ++i) {
      const std::uint32_t flight = list.flight[i];
      const float g = list.generated[i];
      const auto e = static_cast<float>(list.emission[i] * g);
      generated += g * weight;
      emitted += e * weight;
      addToLines(e * weight);
      byFlight[flight].of[slot] = {g, e};
    }
  };
  // The lines of a shell receive the same additions; while they hold the same bits (as they do
  // until the end of the point) one sum, kept in a register, stands for them all.
  bool linesAlike = true;
  for (std::size_t l = 1; l < lineCount; ++l) {
    linesAlike = linesAlike &&
                 std::bit_cast<std::uint64_t>(lines[l]) == std::bit_cast<std::uint64_t>(lines[0]);
  }
  if (linesAlike) {
    double line = lines[0];
    sum([&](double amount) { line += amount; });
    for (std::size_t l = 0; l < lineCount; ++l) lines[l] = line;
  } else {
    sum([&](double amount) {
      for (std::size_t l = 0; l < lineCount; ++l) lines[l] += amount;
    });
  }
  element.generatedIntensity[j] = generated;
  element.emittedIntensity[j] = emitted;
  for (std::size_t l = 0; l < lineCount; ++l) element.lineIntensity[firstLine + l] = lines[l];
}

// The first and last flight a series ionises: the stretch of the lists its arrays' pass walks.
struct Stretch {
  std::uint32_t first, last;
};
Stretch StretchOf(const ShellSeries& series) {
  const Ionisations& list = series.ionisations;
  return {list.flight[0], list.flight[list.size - 1]};
}

// The depth and radial arrays of N series (of one region, each of whose stretches holds the
// flights of `stretch`): each slice entry and ring piece of those flights adds its share of the
// flight's production in each series (`byFlight`, slot `slot` for one series, both for two: −0
// for the flights a series does not ionise) to that series' generated and emitted arrays, the
// share's own precision kept (double for a slice, single for a ring). Both lists are in flight
// order, and every element of an array receives its additions in flight order, as flight by
// flight; no loop's length varies from flight to flight.
template <std::size_t N>
void AddShares(const ShellSeries* const* group, const FlightProductions* byFlight, int slot,
               Stretch stretch, const ScratchList<SliceEntry>& sliceEntries,
               const RingPieces& pieces) {
  using Arrays = std::array<std::vector<double>, 3> Element_Info::*;
  const auto add = [&](const auto* begin, const auto* end, Arrays generated, Arrays emitted,
                       auto index, auto share) {
    double* g[N];
    double* e[N];
    for (std::size_t k = 0; k < N; ++k) {
      Element_Info& element = *group[k]->element;
      const auto j = static_cast<std::size_t>(group[k]->shell);
      g[k] = (element.*generated)[j].data();
      e[k] = (element.*emitted)[j].data();
    }
    const auto* first =
        std::lower_bound(begin, end, stretch.first,
                         [](const auto& item, std::uint32_t f) { return item.flight < f; });
    const auto* last =
        std::upper_bound(first, end, stretch.last,
                         [](std::uint32_t f, const auto& item) { return f < item.flight; });
    for (const auto* p = first; p != last; ++p) {
      const auto& item = *p;
      const auto i = static_cast<std::size_t>(item.*index);
      const auto fraction = item.*share;
      const std::uint32_t flight = item.flight;
#if defined(__AVX2__)
      if constexpr (N == 2) {
        AddProductsOfTwo(g, e, i, byFlight[flight], fraction);
        continue;
      }
#endif
      for (std::size_t k = 0; k < N; ++k) {
        const FlightProduction& f = byFlight[flight].of[N == 1 ? slot : static_cast<int>(k)];
        g[k][i] += fraction * f.generated;
        e[k][i] += fraction * f.emitted;
      }
    }
  };
  add(sliceEntries.begin(), sliceEntries.end(), &Element_Info::depthGenerated,
      &Element_Info::depthEmitted, &SliceEntry::slice, &SliceEntry::share);
  add(pieces.data(), pieces.data() + pieces.size(), &Element_Info::radialGenerated,
      &Element_Info::radialEmitted, &RingPiece::ring, &RingPiece::fraction);
}

// The arrays of two series: the flights both stretches cover in one walk for both (a region's
// K and L shells, say: the K shell's flights are most of the L shell's), the others for the one
// whose stretch they are in.
void AddSharesOfTwo(const ShellSeries* const* pair, const FlightProductions* byFlight,
                    const ScratchList<SliceEntry>& sliceEntries, const RingPieces& pieces) {
  const Stretch a = StretchOf(*pair[0]), b = StretchOf(*pair[1]);
  const std::uint32_t from = std::max(a.first, b.first), to = std::min(a.last, b.last);
  if (from > to) {  // no flight in common
    AddShares<1>(pair, byFlight, 0, a, sliceEntries, pieces);
    AddShares<1>(pair + 1, byFlight, 1, b, sliceEntries, pieces);
    return;
  }
  // Before the common flights, the series that starts first; after them, the one that ends last.
  const std::size_t early = a.first < b.first ? 0 : 1, late = a.last > b.last ? 0 : 1;
  if (a.first != b.first) {
    AddShares<1>(pair + early, byFlight, static_cast<int>(early),
                 {std::min(a.first, b.first), from - 1}, sliceEntries, pieces);
  }
  AddShares<2>(pair, byFlight, 0, {from, to}, sliceEntries, pieces);
  if (a.last != b.last) {
    AddShares<1>(pair + late, byFlight, static_cast<int>(late), {to + 1, std::max(a.last, b.last)},
                 sliceEntries, pieces);
  }
}

}  // namespace

// What the collector keeps from trajectory to trajectory: storage only, never a value that one
// trajectory's results depend on.
struct XRayCollector::Scratch {
  SegmentColumns segments;
  RingPieces pieces;
  ScratchList<SliceEntry> sliceEntries;
  std::vector<ShellSeries> series;
  std::vector<FlightProductions> production;
  PathMuRho pathMuRho;
  std::vector<const Region*> regions;     ///< the Simulation's regions, in order
  std::vector<std::size_t> regionSeries;  ///< the first series of each of them
};

XRayCollector::XRayCollector() : scratch_(std::make_unique<Scratch>()) {}
XRayCollector::~XRayCollector() = default;
XRayCollector::XRayCollector(XRayCollector&&) noexcept = default;
XRayCollector& XRayCollector::operator=(XRayCollector&&) noexcept = default;

void AccumulateXRays(Simulation& simulation, const Trajectory& trajectory) {
  XRayCollector().Accumulate(simulation, trajectory);
}

void XRayCollector::Accumulate(Simulation& s, const Trajectory& trajectory) {
  if (!s.ionisationCrossSectionFn) return;
  const int n = s.xrayDepthDivisions;
  const double step = s.xrayDepthStep;
  const bool slicesUsable = n > 0 && step > 0.0 && std::isfinite(step);
  Scratch& kept = *scratch_;
  SegmentColumns& segments = kept.segments;
  RingPieces& pieces = kept.pieces;
  ScratchList<SliceEntry>& sliceEntries = kept.sliceEntries;
  std::vector<ShellSeries>& series = kept.series;
  std::vector<FlightProductions>& production = kept.production;
  PathMuRho& pathMuRho = kept.pathMuRho;
  const std::vector<TrajectoryPoint>& points = trajectory.points;
  segments.Start(points.size());
  std::uint32_t flightCount = 0;
  pieces.Clear();
  sliceEntries.Clear();
  const EmissionGeometry geometry = MakeEmissionGeometry(s);

  // A series for each shell of each element, the element's first one noted on it.
  std::size_t seriesCount = 0;
  kept.regions.clear();
  kept.regionSeries.clear();
  for (const Region& region : s.regions) {
    kept.regions.push_back(&region);
    kept.regionSeries.push_back(seriesCount);
    seriesCount += 3 * region.elements.size();
  }
  const std::size_t regionCount = kept.regions.size();
  if (series.size() < seriesCount) series.resize(seriesCount);
  pathMuRho.Start(seriesCount, regionCount);
  std::size_t next = 0;
  for (Region& region : s.regions) {
    for (Element_Info& element : region.elements) {
      for (int shell = 0; shell < 3; ++shell) {
        ShellSeries& c = series[next++];
        c.element = &element;
        c.region = &region;
        c.shell = shell;
        c.edge = element.edgeEnergy[static_cast<std::size_t>(shell)];
        c.ionisingAbove = IonisingAbove(shell, c.edge);
        c.muRho = RegionMuRho(s, element.z, shell, region);
        c.topLayer = InTopLayer(geometry, region);
        c.arrays = slicesUsable && element.depthGenerated[static_cast<std::size_t>(shell)].size() ==
                                       static_cast<std::size_t>(n);
        c.ionisations.size = 0;
        c.ionisations.Reserve(points.size());
      }
    }
  }

  // The place of a region among the Simulation's (regionCount for one of no Simulation here).
  // Flights follow each other in one region: the last answer is tried first.
  std::size_t lastIndex = 0;
  const auto indexOf = [&](const Region& region) {
    if (lastIndex < regionCount && kept.regions[lastIndex] == &region) return lastIndex;
    for (std::size_t i = 0; i < regionCount; ++i) {
      if (kept.regions[i] == &region) return lastIndex = i;
    }
    return regionCount;
  };
  // The series of a point's region: three for each of its elements in order. A point's region
  // is one of the Simulation's, whose elements were just given their series; anything else (a
  // trajectory from another Simulation) has none to add to (null).
  const auto seriesOf = [&](const Region& region) -> ShellSeries* {
    const std::size_t index = indexOf(region);
    return index < regionCount ? &series[kept.regionSeries[index]] : nullptr;
  };

  // First the flights and the shells they ionise, then the cross sections and emission factors
  // of each series (several at once), then each series' sums in flight order.
  const auto oneFlight = [&](std::size_t p) {
    const TrajectoryPoint& A = points[p];
    const TrajectoryPoint& B = points[p + 1];
    if (!A.region) return;
    // The part of the flight that ionises: t0 … t1 along it. An electron runs out of energy
    // where the energy would turn negative; a flight that crosses the surface ionises only
    // below it (in the sample) — a backscattered electron's last flight still ionises up to the
    // surface it leaves through.
    double t0 = 0.0, t1 = 1.0;
    bool emptied = false, endsOnSurface = false, startsOnSurface = false;
    if (B.energy < 0) {
      emptied = true;
      t1 = A.energy / (A.energy - B.energy);
    }
    if (A.z < 0 || B.z < 0) {
      if (A.z < 0 && B.z < 0) return;
      const double crossing = A.z / (A.z - B.z);
      if (A.z < 0) {
        startsOnSurface = true;
        t0 = crossing;
      } else if (crossing <= t1) {
        emptied = false;
        endsOnSurface = true;
        t1 = crossing;
      }
      if (!(t1 > t0)) return;
    }
    struct End {
      double x, y, z, energy;
    };
    End a{A.x, A.y, A.z, A.energy}, b{B.x, B.y, B.z, B.energy};
    double length = A.stepLength;
    if (t0 != 0.0 || t1 != 1.0) {
      const auto along = [&](double t, End& at) {
        at.x = A.x + t * (B.x - A.x);
        at.y = A.y + t * (B.y - A.y);
        at.z = A.z + t * (B.z - A.z);
        at.energy = A.energy + t * (B.energy - A.energy);
      };
      along(t0, a);
      along(t1, b);
      if (startsOnSurface) a.z = 0.0;
      if (endsOnSurface) b.z = 0.0;
      if (emptied) b.energy = 0.0;
      length *= t1 - t0;
    }
    double xLo = a.x - s.beamX, xHi = b.x - s.beamX;
    double yLo = a.y - s.beamY, yHi = b.y - s.beamY;
    double zLo = a.z, zHi = b.z;
    if (xLo > xHi) std::swap(xLo, xHi);
    if (yLo > yHi) std::swap(yLo, yHi);
    if (zLo > zHi) std::swap(zLo, zHi);
    if (!std::isfinite(zLo) || !std::isfinite(zHi) || !std::isfinite(xLo) || !std::isfinite(xHi) ||
        !std::isfinite(yLo) || !std::isfinite(yHi) || !std::isfinite(length)) {
      return;  // nothing sound to place in a slice or ring
    }
    const double meanEnergy = (a.energy + b.energy) / 2;
    const double midX = (a.x + b.x) / 2, midZ = (a.z + b.z) / 2;
    const Region& region = *A.region;
    const std::uint32_t flight = flightCount++;
    bool arrays = false;
    ShellSeries* regionSeries = seriesOf(region);
    if (!regionSeries) return;
    for (const Element_Info& element : region.elements) {
      ShellSeries* shells = regionSeries;
      regionSeries += 3;
      const auto first = static_cast<std::size_t>(shells - series.data());
      const auto pathOf = [&, first](const Element_Info& emitter, int shell, const Region& r) {
        return pathMuRho.Of(first + static_cast<std::size_t>(shell), indexOf(r), s, emitter, shell,
                            r);
      };
      // Unrolled: each shell's test a branch of its own, foreseeable flight after flight (the
      // K shell is ionised down to its edge, the M shell of many elements never).
#pragma GCC unroll 3
      for (int shell = 0; shell < 3; ++shell) {
        ShellSeries& c = shells[shell];
        if (!(meanEnergy > c.ionisingAbove)) continue;
        c.ionisations.Append(flight, static_cast<float>(meanEnergy), length,
                             c.topLayer ? midZ
                                        : EmissionExponent(geometry, element, shell, midX, midZ,
                                                           region, c.muRho, pathOf));
        arrays |= c.arrays;  // no branch: which shells a flight ionises varies
      }
    }
    if (arrays) {
      AppendSlices(flight, SplitOf(n, zLo, zHi, step), sliceEntries);
      segments.Append(xLo, yLo, xHi, yHi, flight);
    }
  };
#if defined(__AVX2__)
  // Four flights at a time where they run whole in one region of the top layer
  // (FourWholeFlights, XRayCollector4.h); false, having done nothing, for any other four.
  const auto fourWhole = [&](std::size_t p) {
    const TrajectoryPoint* P = &points[p];
    const Region* region = P[0].region;
    if (!region || P[1].region != region || P[2].region != region || P[3].region != region ||
        !InTopLayer(geometry, *region)) {
      return false;
    }
    ShellSeries* regionSeries = seriesOf(*region);
    if (!regionSeries) return false;
    return FourWholeFlights(P, *region, regionSeries, s.beamX, s.beamY, n, step, flightCount,
                            sliceEntries, segments);
  };
#endif
  for (std::size_t p = 0; p + 1 < points.size();) {
#if defined(__AVX2__)
    if (p + 4 < points.size() && fourWhole(p)) {
      p += 4;
      continue;
    }
#endif
    oneFlight(p);
    ++p;
  }
  CutAllIntoRings(segments.View(), static_cast<float>(step), n, pieces);

  // Each series' production, emission factors and sums, then the arrays of the series that fill
  // them, two at a time where two follow each other in one region.
  if (production.size() < flightCount) production.resize(flightCount);
  const ShellSeries* pair[2] = {};
  FlightProductions* byFlight = production.data();
  for (std::size_t i = 0; i < seriesCount; ++i) {
    ShellSeries& c = series[i];
    if (c.ionisations.size == 0) continue;
    ComputeProduction(s, c);
    ComputeEmissionFactors(c, geometry.pathFactor);
    if (!c.arrays) {
      AddSums(c, byFlight, 1);  // a slot no pending series uses
      continue;
    }
    if (pair[0] && pair[0]->region != c.region) {
      AddShares<1>(pair, byFlight, 0, StretchOf(*pair[0]), sliceEntries, pieces);
      pair[0] = nullptr;
    }
    const int slot = pair[0] ? 1 : 0;
    AddSums(c, byFlight, slot);
    pair[slot] = &c;
    if (slot == 1) {
      AddSharesOfTwo(pair, byFlight, sliceEntries, pieces);
      pair[0] = nullptr;
    }
  }
  if (pair[0]) AddShares<1>(pair, byFlight, 0, StretchOf(*pair[0]), sliceEntries, pieces);
}
