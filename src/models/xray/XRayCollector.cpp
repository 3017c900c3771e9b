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

#if defined(__AVX2__)
#include <immintrin.h>
#endif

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

#if defined(__AVX2__)
// The flight numbers f … f + 3, one lane each.
QUOREL_ALWAYS_INLINE __m128i FlightsFrom(std::uint32_t f) {
  return _mm_add_epi32(_mm_set1_epi32(static_cast<int>(f)), _mm_setr_epi32(0, 1, 2, 3));
}
#endif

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
#if defined(__AVX2__)
  /// The segments of flights f … f + 3, their coordinates one vector each.
  void Append4(__m128 xLo, __m128 yLo, __m128 xHi, __m128 yHi, std::uint32_t f) {
    const auto append = [](ScratchList<float>& column, __m128 values) {
      _mm_storeu_ps(column.Tail(), values);
      column.Grow(4);
    };
    append(x0, xLo);
    append(y0, yLo);
    append(x1, xHi);
    append(y1, yHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flights.Tail()), FlightsFrom(f));
    flights.Grow(4);
  }
#endif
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

#if defined(__AVX2__)
// AppendSlices for flights f … f + 3, those of `lanes` (one bit each), from their divisions in
// four lanes: the first four entries of each flight (as AppendSlices writes them) are built as
// 16-byte rows, four flights at a time.
QUOREL_ALWAYS_INLINE void AppendSlices4(std::uint32_t f, int lanes, __m128i first, __m128i last,
                                        __m256d firstShare, __m256d lastShare, __m256d middleShare,
                                        ScratchList<SliceEntry>& entries) {
  static_assert(sizeof(SliceEntry) == 16 && offsetof(SliceEntry, slice) == 4 &&
                    offsetof(SliceEntry, share) == 8,
                "an entry is a flight, a slice and a share in 16 bytes");
  const __m128i flights = FlightsFrom(f);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i slices[4] = {first, last, _mm_add_epi32(first, one),
                             _mm_add_epi32(first, _mm_set1_epi32(2))};
  const __m256d shares[4] = {firstShare, lastShare, middleShare, middleShare};
  // rows[k][0]: entry k of flights 0 and 2 (one 128-bit half each); rows[k][1]: of 1 and 3.
  __m256d rows[4][2];
  for (int k = 0; k < 4; ++k) {
    const __m256d tags = _mm256_castsi256_pd(_mm256_set_m128i(
        _mm_unpackhi_epi32(flights, slices[k]), _mm_unpacklo_epi32(flights, slices[k])));
    rows[k][0] = _mm256_unpacklo_pd(tags, shares[k]);
    rows[k][1] = _mm256_unpackhi_pd(tags, shares[k]);
  }
  alignas(16) int firsts[4], lasts[4], counts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(firsts), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(lasts), last);
  _mm_store_si128(reinterpret_cast<__m128i*>(counts),
                  _mm_max_epi32(_mm_add_epi32(_mm_sub_epi32(last, first), one), one));
  entries.Reserve(static_cast<std::size_t>(counts[0] + counts[1] + counts[2] + counts[3]) + 3);
  SliceEntry* const tail = entries.Tail();
  SliceEntry* e = tail;
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    if (!((lanes >> j) & 1)) continue;
    for (int k = 0; k < 4; ++k) {
      const __m256d row = rows[k][j & 1];
      _mm_storeu_pd(reinterpret_cast<double*>(e + k),
                    j < 2 ? _mm256_castpd256_pd128(row) : _mm256_extractf128_pd(row, 1));
    }
    if (lasts[j] > firsts[j] + 3) {
      AppendFurtherMiddles(e, f + static_cast<std::uint32_t>(j), firsts[j], lasts[j],
                           middleShare[j]);
    }
    e += counts[j];
  }
  entries.Grow(static_cast<std::size_t>(e - tail));
}
#endif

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
#if defined(__AVX2__)
  /// Four ionisations, of flights f … f + 3 (after Reserve).
  void Append4(std::uint32_t f, __m128 e, __m256d l, __m256d x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&flight[size]), FlightsFrom(f));
    _mm_storeu_ps(&energy[size], e);
    _mm256_storeu_pd(&length[size], l);
    _mm256_storeu_pd(&exponent[size], x);
    size += 4;
  }
#endif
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
  if (fastmath::kInlineAgrees) {
    using namespace fastmath::vector;
    const V4 mu = _mm256_set1_pd(muRho), factor = _mm256_set1_pd(pathFactor);
    const V4 zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
    for (; i + 4 <= list.size; i += 4) {
      V4 v = _mm256_loadu_pd(x + i);
      if (series.topLayer) {  // TopLayerExponent lane by lane
        const V4 sum =
            _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GT_OQ),
                          _mm256_add_pd(zero, _mm256_mul_pd(_mm256_mul_pd(mu, v), factor)));
        v = _mm256_xor_pd(sum, sign);
        _mm256_storeu_pd(x + i, v);
      }
      _mm256_storeu_pd(
          f + i, Patch(ExpKernel4(v), ExpInlineLanes(v), [&](int j) { return FastExp(x[i + j]); }));
    }
  }
#endif
  for (; i < list.size; ++i) {
    if (series.topLayer) x[i] = TopLayerExponent(muRho, x[i], pathFactor);
    f[i] = FastExp(x[i]);
  }
}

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
        // The four products at once (g₀ e₀ g₁ e₁), each as the scalar one: in double for a
        // slice's share, in single precision for a ring's fraction.
        const __m128 row = _mm_loadu_ps(&byFlight[flight].of[0].generated);
        __m256d products;
        if constexpr (std::is_same_v<std::remove_const_t<decltype(fraction)>, double>) {
          products = _mm256_mul_pd(_mm256_cvtps_pd(row), _mm256_set1_pd(fraction));
        } else {
          products = _mm256_cvtps_pd(_mm_mul_ps(row, _mm_set1_ps(fraction)));
        }
        const __m128d ofFirst = _mm256_castpd256_pd128(products);
        const __m128d ofSecond = _mm256_extractf128_pd(products, 1);
        g[0][i] += _mm_cvtsd_f64(ofFirst);
        e[0][i] += _mm_cvtsd_f64(_mm_unpackhi_pd(ofFirst, ofFirst));
        g[1][i] += _mm_cvtsd_f64(ofSecond);
        e[1][i] += _mm_cvtsd_f64(_mm_unpackhi_pd(ofSecond, ofSecond));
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
  // Four flights p … p + 3 at a time, where all four run whole in the sample (both ends at or
  // below the surface, the energy not running out, every coordinate finite) in one region in
  // the top layer, whose elements have their series: the quantities of oneFlight in four lanes
  // with the very same operations, the ionisations of a shell that all four ionise appended
  // together. Returns false, having done nothing, for any other four.
  const auto fourWhole = [&](std::size_t p) {
    const TrajectoryPoint* P = &points[p];
    const Region* region = P[0].region;
    if (!region || P[1].region != region || P[2].region != region || P[3].region != region ||
        !InTopLayer(geometry, *region)) {
      return false;
    }
    ShellSeries* regionSeries = seriesOf(*region);
    if (!regionSeries) return false;
    const auto field = [P](int from, double TrajectoryPoint::*f) {
      return _mm256_set_pd(P[from + 3].*f, P[from + 2].*f, P[from + 1].*f, P[from].*f);
    };
    const __m256d ax = field(0, &TrajectoryPoint::x), bx = field(1, &TrajectoryPoint::x);
    const __m256d ay = field(0, &TrajectoryPoint::y), by = field(1, &TrajectoryPoint::y);
    const __m256d az = field(0, &TrajectoryPoint::z), bz = field(1, &TrajectoryPoint::z);
    const __m256d be = field(1, &TrajectoryPoint::energy);
    const __m256d length = field(0, &TrajectoryPoint::stepLength);
    const __m256d zero = _mm256_setzero_pd();
    // The swaps of oneFlight: the lower is `to` where to < from.
    const auto lowHigh = [](__m256d from, __m256d to, __m256d& lo, __m256d& hi) {
      lo = _mm256_min_pd(to, from);
      hi = _mm256_max_pd(from, to);
    };
    const __m256d beamX = _mm256_set1_pd(s.beamX), beamY = _mm256_set1_pd(s.beamY);
    __m256d xLo, xHi, yLo, yHi, zLo, zHi;
    lowHigh(_mm256_sub_pd(ax, beamX), _mm256_sub_pd(bx, beamX), xLo, xHi);
    lowHigh(_mm256_sub_pd(ay, beamY), _mm256_sub_pd(by, beamY), yLo, yHi);
    lowHigh(az, bz, zLo, zHi);
    // Finite: v·0 is 0 for every finite v, NaN for the others.
    __m256d zeros = _mm256_mul_pd(length, zero);
    for (const __m256d v : {xLo, xHi, yLo, yHi, zLo, zHi}) {
      zeros = _mm256_add_pd(zeros, _mm256_mul_pd(v, zero));
    }
    const __m256d clipped = _mm256_or_pd(
        _mm256_cmp_pd(be, zero, _CMP_LT_OQ),
        _mm256_or_pd(_mm256_cmp_pd(az, zero, _CMP_LT_OQ), _mm256_cmp_pd(bz, zero, _CMP_LT_OQ)));
    if (_mm256_movemask_pd(_mm256_andnot_pd(clipped, _mm256_cmp_pd(zeros, zero, _CMP_EQ_OQ))) !=
        0xF) {
      return false;
    }
    const __m256d half = _mm256_set1_pd(0.5);  // x·0.5 is x/2 to the bit
    const __m256d meanEnergy =
        _mm256_mul_pd(_mm256_add_pd(field(0, &TrajectoryPoint::energy), be), half);
    const __m256d midZ = _mm256_mul_pd(_mm256_add_pd(az, bz), half);
    const __m128 meanEnergyFloat = _mm256_cvtpd_ps(meanEnergy);
    const std::uint32_t flight0 = flightCount;
    flightCount += 4;
    int arrays = 0;
    for (std::size_t m = 0; m < region->elements.size(); ++m) {
      ShellSeries* shells = regionSeries + 3 * m;
#pragma GCC unroll 3
      for (int shell = 0; shell < 3; ++shell) {
        ShellSeries& c = shells[shell];
        const int ionised = _mm256_movemask_pd(
            _mm256_cmp_pd(meanEnergy, _mm256_set1_pd(c.ionisingAbove), _CMP_GT_OQ));
        if (ionised == 0) continue;
        if (c.arrays) arrays |= ionised;
        if (ionised == 0xF) {
          c.ionisations.Append4(flight0, meanEnergyFloat, length, midZ);
          continue;
        }
        alignas(32) double e[4], l[4], z[4];
        _mm256_store_pd(e, meanEnergy);
        _mm256_store_pd(l, length);
        _mm256_store_pd(z, midZ);
        for (std::uint32_t j = 0; j < 4; ++j) {
          if ((ionised >> j) & 1)
            c.ionisations.Append(flight0 + j, static_cast<float>(e[j]), l[j], z[j]);
        }
      }
    }
    if (arrays == 0) return true;
    // SplitOf lane by lane, the slices as whole numbers in double precision.
    const __m256d stepV = _mm256_set1_pd(step), nV = _mm256_set1_pd(n);
    const __m256d lastSlice = _mm256_set1_pd(n - 1);
    const auto sliceOf = [&](__m256d z) {
      const __m256d k = _mm256_div_pd(z, stepV);
      return _mm256_blendv_pd(nV, _mm256_round_pd(k, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                              _mm256_cmp_pd(k, nV, _CMP_LT_OQ));
    };
    const __m256d lastOf = sliceOf(zHi);
    const __m256d beyond = _mm256_cmp_pd(lastOf, nV, _CMP_GE_OQ);
    const __m256d last = _mm256_blendv_pd(lastOf, lastSlice, beyond);
    const __m256d first = _mm256_blendv_pd(sliceOf(zLo), lastSlice, beyond);
    const __m256d span = _mm256_sub_pd(zHi, zLo);
    const __m256d firstShare = _mm256_blendv_pd(
        _mm256_div_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(first, _mm256_set1_pd(1.0)), stepV), zLo),
            span),
        _mm256_set1_pd(1.0), _mm256_cmp_pd(first, last, _CMP_EQ_OQ));
    const __m256d lastShare = _mm256_div_pd(_mm256_sub_pd(zHi, _mm256_mul_pd(last, stepV)), span);
    const __m256d middleShare = _mm256_div_pd(stepV, span);
    AppendSlices4(flight0, arrays, _mm256_cvttpd_epi32(first), _mm256_cvttpd_epi32(last),
                  firstShare, lastShare, middleShare, sliceEntries);
    if (arrays == 0xF) {
      segments.Append4(_mm256_cvtpd_ps(xLo), _mm256_cvtpd_ps(yLo), _mm256_cvtpd_ps(xHi),
                       _mm256_cvtpd_ps(yHi), flight0);
    } else {
      alignas(32) double columns[4][4];
      _mm256_store_pd(columns[0], xLo);
      _mm256_store_pd(columns[1], yLo);
      _mm256_store_pd(columns[2], xHi);
      _mm256_store_pd(columns[3], yHi);
      for (std::uint32_t j = 0; j < 4; ++j) {
        if ((arrays >> j) & 1) {
          segments.Append(columns[0][j], columns[1][j], columns[2][j], columns[3][j], flight0 + j);
        }
      }
    }
    return true;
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
