#include "models/xray/XRays.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "models/ElementTables.h"
#include "models/FastMath.h"
#include "models/FastMathVector.h"
#include "models/absorption/MassAbsorption.h"
#include "models/xray/IonisationCrossSections.h"
#include "models/xray/Rings.h"
#include "simulation/Trajectory.h"
#include "simulation/simul.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace {

constexpr const char* kLineNames[3] = {"K****", "LIII*", "MV***"};
// Angles of the detector geometry are converted with π written to ten digits.
constexpr double kDegree = 3.141592654 / 180.0;

// L-shell fluorescence yields, Z = 12 … 110.
constexpr std::array<float, 99> kL3Yield = {
    0.0012, 0.00075, 0.00038, 0.00031, 0.00026, 0.00024, 0.00022, 0.00027, 0.00033, 0.00084, 0.0015,
    0.0026, 0.0037,  0.005,   0.0063,  0.0077,  0.0093,  0.011,   0.012,   0.013,   0.015,   0.016,
    0.018,  0.02,    0.022,   0.024,   0.026,   0.028,   0.031,   0.034,   0.037,   0.04,    0.043,
    0.046,  0.049,   0.052,   0.056,   0.06,    0.064,   0.069,   0.074,   0.079,   0.085,   0.091,
    0.097,  0.104,   0.111,   0.118,   0.125,   0.132,   0.139,   0.147,   0.155,   0.164,   0.174,
    0.182,  0.192,   0.201,   0.21,    0.22,    0.231,   0.243,   0.255,   0.268,   0.281,   0.294,
    0.306,  0.32,    0.333,   0.347,   0.36,    0.373,   0.38,    0.399,   0.411,   0.424,   0.437,
    0.45,   0.463,   0.476,   0.489,   0.502,   0.514,   0.526,   0.539,   0.55,    0.56,    0.57,
    0.579,  0.588,   0.596,   0.604,   0.611,   0.618,   0.624,   0.63,    0.635,   0.64,    0.644};
constexpr std::array<float, 99> kL2Yield = {
    0.0012, 0.00075, 0.00037, 0.00031, 0.00026, 0.00024, 0.00022, 0.00027, 0.00033, 0.00084, 0.0015,
    0.0026, 0.0037,  0.005,   0.0063,  0.0077,  0.0086,  0.01,    0.011,   0.012,   0.013,   0.014,
    0.016,  0.018,   0.02,    0.022,   0.024,   0.026,   0.028,   0.031,   0.034,   0.037,   0.04,
    0.043,  0.047,   0.051,   0.056,   0.061,   0.065,   0.069,   0.074,   0.079,   0.083,   0.09,
    0.096,  0.103,   0.11,    0.117,   0.124,   0.132,   0.14,    0.149,   0.158,   0.167,   0.178,
    0.189,  0.2,     0.211,   0.222,   0.234,   0.246,   0.258,   0.27,    0.283,   0.295,   0.308,
    0.321,  0.334,   0.347,   0.36,    0.373,   0.387,   0.401,   0.415,   0.429,   0.443,   0.456,
    0.468,  0.479,   0.472,   0.467,   0.466,   0.464,   0.471,   0.479,   0.485,   0.49,    0.497,
    0.506,  0.515,   0.524,   0.533,   0.544,   0.553,   0.562,   0.573,   0.584,   0.59,    0.598};
constexpr std::array<float, 99> kL1Yield = {
    2.9e-05, 2.6e-05, 3e-05,   3.9e-05, 7.4e-05, 0.00012, 0.00018, 0.00024, 0.00031, 0.00039,
    0.00047, 0.00058, 0.00071, 0.00084, 0.001,   0.0012,  0.0014,  0.0016,  0.0018,  0.0021,
    0.0024,  0.0028,  0.0032,  0.0036,  0.0041,  0.0046,  0.0051,  0.0059,  0.0068,  0.0094,
    0.01,    0.011,   0.012,   0.013,   0.014,   0.016,   0.018,   0.02,    0.037,   0.039,
    0.041,   0.044,   0.046,   0.049,   0.052,   0.055,   0.058,   0.061,   0.064,   0.066,
    0.071,   0.075,   0.079,   0.083,   0.089,   0.094,   0.1,     0.106,   0.112,   0.12,
    0.128,   0.137,   0.147,   0.144,   0.13,    0.12,    0.114,   0.107,   0.107,   0.107,
    0.112,   0.117,   0.122,   0.128,   0.134,   0.139,   0.146,   0.153,   0.161,   0.162,
    0.176,   0.187,   0.205,   0.218,   0.228,   0.236,   0.244,   0.253,   0.263,   0.272,
    0.28,    0.282,   0.291,   0.3,     0.31,    0.32,    0.331,   0.343,   0.354};

double FluorescenceFromB(float b) {
  const double b4 = std::pow(static_cast<double>(b), 4);
  return b4 / (1 + b4);
}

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

// What the absorption path needs of the detector geometry, computed once per trajectory.
struct EmissionGeometry {
  bool layers;
  bool straightSideways;  ///< detector azimuth ±90°: the path runs along the grain boundary
  double lateral;         ///< depth of path per unit of horizontal distance towards the detector
  double h;               ///< direction of the next grain: +1 the next region, −1 the previous
  double pathFactor;      ///< 1e−7 / sin(TOA): nm of depth to cm of path
};

EmissionGeometry MakeEmissionGeometry(const Simulation& s) {
  EmissionGeometry g;
  g.layers = s.sampleKind == MultiLayer;
  const double azimuth = static_cast<double>(s.detectorAzimuth) * kDegree;
  const double takeOff = s.takeOffAngle * kDegree;
  g.straightSideways = std::fabs(s.detectorAzimuth) == 90.0f;
  g.lateral = 1.0 / std::cos(azimuth) * std::tan(takeOff);
  g.h = 1.0;
  if (takeOff > 1.570796327) g.h = -g.h;
  if (std::fabs(azimuth) > 1.570796327) g.h = -g.h;
  g.pathFactor = 1e-7 / std::sin(s.takeOffAngle * 0.017453292522222223);
  return g;
}

// μ of a region's absorbers for an emitter's line (cm²/g): the mass absorption coefficients
// weighted by mass fraction.
double RegionMu(const Simulation& s, int emitterZ, int shell, const Region& region) {
  double mu = 0.0;
  for (const Element_Info& absorber : region.elements) {
    if (emitterZ < 1 || emitterZ > ABSORPTION_TABLE_SIDE || absorber.z < 1 ||
        absorber.z > ABSORPTION_TABLE_SIDE) {
      continue;
    }
    float entry = s.absorptionTable[static_cast<std::size_t>(
        emitterZ - 1)][static_cast<std::size_t>(absorber.z - 1)][static_cast<std::size_t>(shell)];
    if (entry == 0.0f) entry = 1e10f;  // no coefficient: taken as fully absorbing
    mu += absorber.weightFraction * entry;
  }
  return mu;
}

// μρ of a region for an emitter's line (1/cm).
double RegionMuRho(const Simulation& s, int emitterZ, int shell, const Region& region) {
  return RegionMu(s, emitterZ, shell, region) * region.density;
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
  double Of(std::size_t series, const Simulation& s, const Element_Info& emitter, int shell,
            const Region& region) {
    Entry& e = entries_[series * regions_ + static_cast<std::size_t>(region.xrayScratch)];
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

// The exponent of the emission factor from depth z in the top layer of a layered sample, whose
// path out is the depth alone: nothing above the surface, −(0 + μρ·z·f) below it (f the path per
// depth, the same sum as the general path below takes there).
QUOREL_ALWAYS_INLINE bool InTopLayer(const EmissionGeometry& geometry, const Region& region) {
  return geometry.layers && region.lowerBound == 0.0;
}
QUOREL_ALWAYS_INLINE double TopLayerExponent(double muRho, double z, double pathFactor) {
  double sum = 0.0;
  if (z > 0) sum += muRho * z * pathFactor;
  return -sum;
}

// −Σ μρt of the path from (x, z) to the detector: the exponent of the emission factor. μρ of the
// emission region is given (the collector keeps it per element and line for a whole trajectory),
// and that of each other region is others(emitter, shell, region).
template <class Others>
QUOREL_ALWAYS_INLINE double EmissionExponent(const EmissionGeometry& geometry,
                                             const Element_Info& emitter, int shell, double x,
                                             double z, const Region& emissionRegion,
                                             double emissionMuRho, Others others) {
  const bool layers = geometry.layers;
  const bool straightSideways = geometry.straightSideways;
  const double lateral = geometry.lateral;
  const double h = geometry.h;
  const double pathFactor = geometry.pathFactor;
  if (InTopLayer(geometry, emissionRegion)) {
    return TopLayerExponent(emissionMuRho, z, pathFactor);
  }

  double remaining = z;
  double sum = 0.0;
  const Region* region = &emissionRegion;
  while (remaining > 0 && region) {
    double depth;
    double muRho;
    if (region == &emissionRegion) {
      muRho = emissionMuRho;
      if (layers) {
        depth = std::fabs(z - region->lowerBound);
      } else if (straightSideways) {
        depth = z;
      } else {
        const double bound = h < 0 ? region->lowerBound : region->upperBound;
        depth = std::fabs((x - bound) * lateral);
      }
    } else {
      muRho = others(emitter, shell, *region);
      depth = layers ? std::fabs(region->upperBound - region->lowerBound)
                     : std::fabs((region->upperBound - region->lowerBound) * lateral);
    }
    const double t = std::min(remaining, depth);
    remaining -= t;
    sum += muRho * t * pathFactor;
    if (layers) {
      if (region->lowerBound == 0.0) break;  // the top layer
      region = region->previous;
    } else if (!straightSideways) {
      region = h >= 0 ? region->next : region->previous;
    }
  }
  return -sum;
}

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
  const char* line = kLineNames[static_cast<std::size_t>(series.shell)];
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

void AccumulateXRays(Simulation& s, const Trajectory& trajectory) {
  if (!s.ionisationCrossSectionFn) return;
  const int n = s.xrayDepthDivisions;
  const double step = s.xrayDepthStep;
  const bool slicesUsable = n > 0 && step > 0.0 && std::isfinite(step);
  thread_local SegmentColumns segments;
  thread_local RingPieces pieces;
  thread_local ScratchList<SliceEntry> sliceEntries;
  thread_local std::vector<ShellSeries> series;
  thread_local std::vector<FlightProductions> production;
  const std::vector<TrajectoryPoint>& points = trajectory.points;
  segments.Start(points.size());
  std::uint32_t flightCount = 0;
  pieces.Clear();
  sliceEntries.Clear();
  const EmissionGeometry geometry = MakeEmissionGeometry(s);

  // A series for each shell of each element, the element's first one noted on it.
  std::size_t seriesCount = 0, regionCount = 0;
  for (Region& region : s.regions) {
    seriesCount += 3 * region.elements.size();
    region.xrayScratch = static_cast<int>(regionCount++);
  }
  if (series.size() < seriesCount) series.resize(seriesCount);
  thread_local PathMuRho pathMuRho;
  pathMuRho.Start(seriesCount, regionCount);
  std::size_t next = 0;
  for (Region& region : s.regions) {
    for (Element_Info& element : region.elements) {
      element.xraySeriesScratch = static_cast<int>(next);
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

  // The three shell series of an element of a point's region. A point's region is one of the
  // Simulation's, whose elements were just given their series; anything else (a trajectory from
  // another Simulation) has none to add to (null).
  const auto seriesOf = [&](const Element_Info& element) -> ShellSeries* {
    const auto first = static_cast<std::size_t>(element.xraySeriesScratch);
    if (first + 3 > seriesCount || series[first].element != &element) return nullptr;
    return &series[first];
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
    for (const Element_Info& element : region.elements) {
      ShellSeries* shells = seriesOf(element);
      if (!shells) continue;
      const auto first = static_cast<std::size_t>(shells - series.data());
      const auto pathOf = [&, first](const Element_Info& emitter, int shell, const Region& r) {
        return pathMuRho.Of(first + static_cast<std::size_t>(shell), s, emitter, shell, r);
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
    for (const Element_Info& element : region->elements) {
      if (!seriesOf(element)) return false;
    }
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
    for (const Element_Info& element : region->elements) {
      ShellSeries* shells = seriesOf(element);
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

double EmissionFactor(const Simulation& s, const Element_Info& emitter, int shell, double x,
                      double z, const Region& emissionRegion) {
  return FastExp(EmissionExponent(
      MakeEmissionGeometry(s), emitter, shell, x, z, emissionRegion,
      RegionMuRho(s, emitter.z, shell, emissionRegion),
      [&s](const Element_Info& e, int sh, const Region& r) { return RegionMuRho(s, e.z, sh, r); }));
}

void NormaliseXRays(Simulation& s) {
  const int electrons = s.electronsSimulated;
  if (electrons <= 0) return;
  const float beamEnergy = static_cast<float>(s.beamEnergy);
  const double step = s.xrayDepthStep;
  const auto perSliceElectrons = static_cast<float>(electrons * step);
  const double pi = 3.1415926539;
  for (Region& region : s.regions) {
    for (Element_Info& element : region.elements) {
      const double atomsPerGram = 6.023e23 / element.atomicWeight;
      const auto& edge = element.edgeEnergy;
      const bool shellCounts[3] = {edge[0] > 0.0f && edge[0]<beamEnergy, edge[1]> 0.15f &&
                                   edge[1]<beamEnergy, edge[2]> 0.15f && edge[2] < beamEnergy};
      if (element.HasXRayArrays()) {
        for (std::size_t j = 0; j < 3; ++j) {
          if (!shellCounts[j] || !s.ionisationCrossSectionFn) continue;
          const double q0 =
              s.ionisationCrossSectionFn(element.z, edge[j], beamEnergy, kLineNames[j]);
          const double divisor = q0 * perSliceElectrons;
          if (!(divisor > 0.0)) continue;
          for (double& v : element.depthGenerated[j]) v /= divisor;
          for (double& v : element.depthEmitted[j]) v /= divisor;
        }
        for (std::size_t j = 0; j < 3; ++j) {
          for (auto* rings : {&element.radialGenerated[j], &element.radialEmitted[j]}) {
            for (std::size_t i = 0; i < rings->size(); ++i) {
              const double di = static_cast<double>(i);
              (*rings)[i] /= pi * step * step * ((di + 1) * (di + 1) - di * di) * electrons;
            }
          }
        }
      }
      const double perElectron = 1e-7 / electrons;
      if (shellCounts[0]) {
        const double o = LineFactor(element, kLineNames[0]) * perElectron;
        element.generatedIntensity[0] *= o;
        element.emittedIntensity[0] *= o;
        const double b =
            FluorescenceYield(element.z, "K") * atomsPerGram * 1.591545709192768e-25 * perElectron;
        const KWeights weights = KLineWeights(element.z);
        for (std::size_t k = 0; k < 4; ++k) {
          const double w = weights.w[k];
          element.lineIntensity[k] *= weights.sum > 0 && w > 0 ? w / weights.sum * b : 0.0;
        }
      }
      if (shellCounts[1]) {
        const double u = LineFactor(element, kLineNames[1]) * perElectron;
        element.generatedIntensity[1] *= u;
        element.emittedIntensity[1] *= u;
        const double b = FluorescenceYield(element.z, kLineNames[1]) * atomsPerGram *
                         3.183091418385536e-25 * perElectron;
        const std::array<double, 4> fractions = LLineWeights(element.z);
        for (std::size_t k = 0; k < 4; ++k) element.lineIntensity[4 + k] *= fractions[k] * b;
      }
      if (shellCounts[2]) {
        const double o = LineFactor(element, kLineNames[2]) * perElectron;
        element.generatedIntensity[2] *= o;
        element.emittedIntensity[2] *= o;
        element.lineIntensity[8] *= FluorescenceYield(element.z, kLineNames[2]) * atomsPerGram *
                                    1.4323911382734911e-24 * perElectron * 0.58;
      }
    }
  }
}

void RecomputeEmission(Simulation& s) {
  const int n = s.xrayDepthDivisions;
  for (Region& region : s.regions) {
    for (Element_Info& element : region.elements) {
      if (!element.HasXRayArrays() || n <= 0 ||
          element.depthGenerated[0].size() != static_cast<std::size_t>(n)) {
        continue;
      }
      for (std::size_t j = 0; j < 3; ++j) {
        // Each slice's photons leave from its middle depth; the shell's emitted total is its
        // generated total times the escaping fraction weighted by where they were generated.
        double generatedSum = 0.0, emittedSum = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          const double depth = (static_cast<double>(i) + 0.5) * s.xrayDepthStep;
          const double f = EmissionFactor(s, element, static_cast<int>(j), s.beamX, depth, region);
          element.depthEmitted[j][i] = f * element.depthGenerated[j][i];
          generatedSum += element.depthGenerated[j][i];
          emittedSum += element.depthEmitted[j][i];
        }
        element.emittedIntensity[j] =
            generatedSum > 0.0 ? emittedSum / generatedSum * element.generatedIntensity[j] : 0.0;
      }
      // Every line keeps its share of its shell.
      const std::array<double, 9> shares = LineShares(element);
      for (std::size_t k = 0; k < 9; ++k) {
        element.lineIntensity[k] = shares[k] * element.emittedIntensity[k < 4 ? 0 : k < 8 ? 1 : 2];
      }
    }
  }
}

std::array<double, 9> LineShares(const Element_Info& element) {
  std::array<double, 9> shares{};
  if (element.atomicWeight <= 0.0) return shares;
  const double atomsPerGram = 6.023e23 / element.atomicWeight;
  // The normalisation multiplies a shell's emitted total by its line factor and each line by
  // fluorescence yield × atoms per gram × shell electrons × its weight: the ratio of the two.
  if (const double o = LineFactor(element, kLineNames[0]); o > 0.0) {
    const double b = FluorescenceYield(element.z, "K") * atomsPerGram * 1.591545709192768e-25;
    const KWeights weights = KLineWeights(element.z);
    for (std::size_t k = 0; k < 4; ++k) {
      const double w = weights.w[k];
      shares[k] = weights.sum > 0 && w > 0 ? w / weights.sum * b / o : 0.0;
    }
  }
  if (const double u = LineFactor(element, kLineNames[1]); u > 0.0) {
    const double b =
        FluorescenceYield(element.z, kLineNames[1]) * atomsPerGram * 3.183091418385536e-25;
    const std::array<double, 4> fractions = LLineWeights(element.z);
    for (std::size_t k = 0; k < 4; ++k) shares[4 + k] = fractions[k] * b / u;
  }
  if (const double o = LineFactor(element, kLineNames[2]); o > 0.0) {
    shares[8] = FluorescenceYield(element.z, kLineNames[2]) * atomsPerGram *
                1.4323911382734911e-24 * 0.58 / o;
  }
  return shares;
}

double LineFactor(const Element_Info& element, const char* lineName) {
  double electrons = 0.0;
  std::size_t line = 0;
  const std::string_view name(lineName);
  if (name.starts_with("K")) {
    electrons = 2;
  } else if (name.starts_with("LIII")) {
    electrons = 4;
    line = 1;
  } else if (name.starts_with("LI")) {  // LII and LI
    electrons = 2;
    line = 1;
  } else if (name.starts_with("M")) {
    electrons = 18;
    line = 2;
  }
  if (element.atomicWeight <= 0.0) return 0.0;
  return DetectorEfficiency(element.lineEnergy[line]) * FluorescenceYield(element.z, lineName) *
         (6.023e23 / element.atomicWeight) * electrons * 1e-24 * 1243395.0853068503;
}

double FluorescenceYield(int z, const char* shellName) {
  const std::string_view name(shellName);
  if (name.empty()) return 0.0;
  const double Z = z;
  switch (name[0]) {
    case 'K': {
      if (z == 3) return 1.06e-4;
      if (z == 4) return 4.5e-4;
      double b = 0.0;
      if (z > 14) {
        b = 0.07789605346 + 0.02703860259 * Z + 0.0001436558066 * Z * Z -
            1.692393651e-6 * Z * Z * Z;
      } else if (z >= 5) {
        b = 0.0688372 + 0.0242229 * Z + 3.31756e-4 * Z * Z - 4.150222e-6 * Z * Z * Z;
      }
      return FluorescenceFromB(static_cast<float>(b));
    }
    case 'M':
      return FluorescenceFromB(static_cast<float>(0.00386 * Z - 0.00036 + 2.0101e-7 * Z * Z));
    case 'L': {
      if (z < 12 || z > 110) return 0.0;
      const auto column = static_cast<std::size_t>(z - 12);
      if (name.size() > 3 && name[3] == 'I') return kL3Yield[column];
      if (name.size() > 2 && name[2] == 'I') return kL2Yield[column];
      if (name.size() > 1 && name[1] == 'I') return kL1Yield[column];
      return 0.0;
    }
    default:
      return 0.0;
  }
}

KWeights KLineWeights(int z) {
  const double l = FastLog(static_cast<double>(std::max(z, 1)));
  const double Z = z;
  KWeights k{{100.0, 0.0, 0.0, 0.0}, 0.0};
  if (z >= 10) k.w[1] = 49.72 + 0.04127 * Z + 1.75e-4 * Z * Z + 9.512e-6 * Z * Z * Z;
  if (z >= 12 && z <= 20) {
    k.w[2] = 38935.1 * l - 25904.2 - 21916.9 * l * l + 5471.9 * l * l * l - 510.76 * l * l * l * l;
  } else if (z > 20 && z <= 29) {
    k.w[2] = 1.86 * l + 14.74;
  } else if (z > 29) {
    k.w[2] = 13.15 * l - 23.13;
  }
  if (z >= 31 && z <= 39) {
    k.w[3] = 15.68 * l - 53.85;
  } else if (z >= 40 && z <= 47) {
    k.w[3] = 6.2 * l - 19.1;
  } else if (z >= 48 && z <= 56) {
    k.w[3] = 16.87 * l - 60.3;
  } else if (z >= 57 && z <= 70) {
    k.w[3] = 3.41 * l - 5.98;
  } else if (z > 70) {
    k.w[3] = 11.23 * l - 39.22;
  }
  k.sum = k.w[0] + k.w[1] + k.w[2] + k.w[3];
  return k;
}

std::array<double, 4> LLineWeights(int z) {
  const double l = FastLog(static_cast<double>(std::max(z, 1)));
  double a = 0.0, b = 0.0, c = 0.0;
  if (z >= 26 && z <= 37) {
    a = 126.6 * l - 407.4;
  } else if (z > 37) {
    a = 53;
  }
  if (z >= 40 && z <= 59) {
    b = 61.75 * l - 227.8;
  } else if (z > 59) {
    b = 24;
  }
  if (z >= 40 && z <= 59) {
    c = 23.2 * l - 85;
  } else if (z == 39 || z > 59) {
    c = 10;
  }
  const double d = 100 + a + b + c;
  const auto fraction = [d](double w) { return d > 0 && w > 0 ? w / d : 0.0; };
  return {fraction(100), fraction(a), fraction(b), fraction(c)};
}

float DetectorEfficiency(float energyKeV) {
  if (energyKeV <= 0.03f) return 0.0f;
  const float lambda = 12.3981f / energyKeV;
  if (energyKeV < 7.0f) {
    const float al = ZaluzecMac(lambda, 13), carbon = ZaluzecMac(lambda, 6);
    const float hydrogen = ZaluzecMac(lambda, 1), oxygen = ZaluzecMac(lambda, 8);
    const float si = ZaluzecMac(lambda, 14);
    const float exponent =
        2.7f * 1.2e-5f * al +
        2.34f * 1.3e-5f * (0.6063f * carbon + 0.0707f * hydrogen + 0.3231f * oxygen) +
        2.34f * 5e-6f * si;
    return FastExp(-exponent);
  }
  if (energyKeV <= 15.0f) return 1.0f;
  return 1.0f - FastExp(-ParametrisedMac(lambda, 14) * 2.34f * 0.3f);
}
