#include "results/Deposition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "models/FastMath.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"
#include "simulation/run/WorkerPool.h"

namespace {

// The geometry of a point's grid. Cell faces are taken in single precision, as the cells of
// the stored grids always were; the crossing tests compare against the same rounded values.
struct Grid {
  int nx, ny, nz;
  double width, depth, beamX, beamY;

  int CellX(double x) const { return DepositionCell((x - beamX) / width * nx + nx / 2, nx); }
  int CellY(double y) const { return DepositionCell((y - beamY) / width * ny + ny / 2, ny); }
  int CellZ(double z) const { return DepositionCell(z / depth * nz, nz); }

  // Lower face of a cell; the upper face of cell i is the lower face of cell i + 1.
  float FaceX(int i) const {
    return static_cast<float>(static_cast<double>(i - nx / 2) / nx * width + beamX);
  }
  float FaceY(int j) const {
    return static_cast<float>(static_cast<double>(j - ny / 2) / ny * width + beamY);
  }
  float FaceZ(int k) const { return static_cast<float>(static_cast<double>(k) / nz * depth); }

  // 0 ≤ i < nx and so on, each as one unsigned comparison and without a branch between them.
  bool Inside(int i, int j, int k) const {
    return (static_cast<unsigned>(i) < static_cast<unsigned>(nx)) &
           (static_cast<unsigned>(j) < static_cast<unsigned>(ny)) &
           (static_cast<unsigned>(k) < static_cast<unsigned>(nz));
  }
  std::size_t Index(int i, int j, int k) const {
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(nx) *
               (static_cast<std::size_t>(j) + static_cast<std::size_t>(ny) * k);
  }
  std::size_t Cells() const {
    return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) *
           static_cast<std::size_t>(nz);
  }
};

// The faces a walk can ask for, 0 … n + 1 on each axis, computed by Grid::Face* once per grid
// and kept (a walk asks for several per step).
struct GridFaces {
  Grid grid{};
  std::vector<float> x, y, z;

  bool For(const Grid& g) const {
    return g.nx == grid.nx && g.ny == grid.ny && g.nz == grid.nz && g.width == grid.width &&
           g.depth == grid.depth && g.beamX == grid.beamX && g.beamY == grid.beamY && !x.empty();
  }
  void Compute(const Grid& g) {
    grid = g;
    x.resize(static_cast<std::size_t>(g.nx) + 2);
    y.resize(static_cast<std::size_t>(g.ny) + 2);
    z.resize(static_cast<std::size_t>(g.nz) + 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = g.FaceX(static_cast<int>(i));
    for (std::size_t j = 0; j < y.size(); ++j) y[j] = g.FaceY(static_cast<int>(j));
    for (std::size_t k = 0; k < z.size(); ++k) z[k] = g.FaceZ(static_cast<int>(k));
  }
};

bool Within(double v, float lower, float upper) {
  return v >= lower && v <= upper;
}

// A grid that can be laid out: positive divisions and extents.
bool MakeGrid(const Simulation& s, Grid& grid) {
  const auto& d = s.deposDivisions;
  grid = {d[0], d[1], d[2], s.lateralRange, s.maximumRange, s.beamX, s.beamY};
  return d[0] > 0 && d[1] > 0 && d[2] > 0 && std::isfinite(grid.width) && grid.width > 0 &&
         std::isfinite(grid.depth) && grid.depth > 0;
}

// Cells beyond which a grid is not even attempted (a file may carry any divisions): 2^31
// doubles would already take 16 GiB.
constexpr double kLargestGrid = 2147483648.0;
bool Allocatable(const Grid& grid) {
  return static_cast<double>(grid.nx) * grid.ny * grid.nz <= kLargestGrid;
}

// A non-empty cell of the deposition grid.
struct Source {
  int i, j, k;
  double e;
};

// target[c] += e · row[c] for c < n: the inner loop of the convolution, built for the wider
// vector units where the processor has them. The choice is made by the dynamic loader before
// any sanitizer runtime starts, so builds with ThreadSanitizer keep one plain version.
#if defined(__SANITIZE_THREAD__)
#define QUOREL_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOREL_VECTOR_CLONES
#endif
#endif
#ifndef QUOREL_VECTOR_CLONES
#define QUOREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
QUOREL_VECTOR_CLONES void AddScaled(double* __restrict target, const double* __restrict row,
                                    double e, int n) {
  for (int c = 0; c < n; ++c) target[c] += e * row[c];
}

// Calls work(t) for t = 0 … count − 1, spread over the hardware threads (each takes every
// threads-th layer).
template <typename Work>
void ForEachLayer(int count, const Work& work) {
  const int threads = std::clamp(worker_pool::HardwareThreads(), 1, std::max(count, 1));
  worker_pool::Run(threads, [&](int first) {
    for (int t = first; t < count; t += threads) work(t);
  });
}

// Kernel exp(−r/L)/r; no self term, and no spreading at all without a positive length.
double Kernel(double r, double length) {
  if (r == 0.0 || !(length > 0.0)) return 0.0;
  return FastExp(-r / length) / r;
}

// What a flight does to the grid: nothing (no length, or it ends outside the grid without
// having to walk), add its whole loss to the one cell it ends in, or walk across the cells.
constexpr int kNothing = 0, kOneCell = 1, kWalk = 2;

// What the additions need of a trajectory, worked out before the first of them, in arrays that
// keep their storage from trajectory to trajectory: for each point its position, energy and
// step (copied out of the points, one quantity an array, for the vector passes), its cell and
// the cell's index in the grid (−1 outside); for each flight what it does and the amount it
// adds when it stays in one cell (its length times its loss per nm).
struct DepositionPlan {
  std::vector<double> x, y, z, energy, step;
  std::vector<int> i, j, k;
  std::vector<std::int64_t> cell;
  std::vector<double> perNm, flightLength, amount;  // loss per nm, length, their product
  std::vector<int> kind;

  void Make(const Grid& grid, const std::vector<TrajectoryPoint>& points, double* cells);

 private:
  void Point(const Grid& grid, std::size_t p, const TrajectoryPoint& P, double* cells);
  void Flight(std::size_t p);
#if defined(__AVX2__)
  void Points4(const Grid& grid, std::size_t p, const TrajectoryPoint* P, double* cells);
  void Flights4(std::size_t p);
#endif
};

void DepositionPlan::Point(const Grid& grid, std::size_t p, const TrajectoryPoint& P,
                           double* cells) {
  x[p] = P.x;
  y[p] = P.y;
  z[p] = P.z;
  energy[p] = P.energy;
  step[p] = P.stepLength;
  i[p] = grid.CellX(P.x);
  j[p] = grid.CellY(P.y);
  k[p] = grid.CellZ(P.z);
  const bool inside = grid.Inside(i[p], j[p], k[p]);
  cell[p] = inside ? static_cast<std::int64_t>(grid.Index(i[p], j[p], k[p])) : -1;
  // A trajectory touches a few hundred cells of a grid that does not fit the first-level
  // cache: each point's line is fetched now, and the additions then find it there.
  if (inside) __builtin_prefetch(&cells[cell[p]], 1);
}

void DepositionPlan::Flight(std::size_t p) {
  const double g = (energy[p] - energy[p + 1]) / step[p];  // keV per nm
  const double dx = x[p + 1] - x[p], dy = y[p + 1] - y[p], dz = z[p + 1] - z[p];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  perNm[p] = g;
  flightLength[p] = length;
  amount[p] = length * g;
  const bool sameCell = i[p] == i[p + 1] && j[p] == j[p + 1] && k[p] == k[p + 1];
  if (!(step[p] > 0.0) || !(length > 0.0)) {
    kind[p] = kNothing;
  } else if (i[p] >= 0 && !sameCell) {
    kind[p] = kWalk;
  } else {
    kind[p] = cell[p + 1] >= 0 ? kOneCell : kNothing;
  }
}

#if defined(__AVX2__)
// Point for points p … p + 3, one lane each: the same operations in the same order.
void DepositionPlan::Points4(const Grid& grid, std::size_t p, const TrajectoryPoint* P,
                             double* cells) {
  const auto field = [P](double TrajectoryPoint::*f) {
    return _mm256_set_pd(P[3].*f, P[2].*f, P[1].*f, P[0].*f);
  };
  const __m256d X = field(&TrajectoryPoint::x), Y = field(&TrajectoryPoint::y);
  const __m256d Z = field(&TrajectoryPoint::z);
  _mm256_storeu_pd(&x[p], X);
  _mm256_storeu_pd(&y[p], Y);
  _mm256_storeu_pd(&z[p], Z);
  _mm256_storeu_pd(&energy[p], field(&TrajectoryPoint::energy));
  _mm256_storeu_pd(&step[p], field(&TrajectoryPoint::stepLength));
  // DepositionCell: −1 up to −1 and for NaN, n from n on, the integer part between.
  const auto cellOf = [](__m256d scaled, int n) {
    const __m256d divisions = _mm256_set1_pd(n);
    __m256d v = _mm256_blendv_pd(scaled, divisions, _mm256_cmp_pd(scaled, divisions, _CMP_GE_OQ));
    v = _mm256_blendv_pd(_mm256_set1_pd(-1.0), v,
                         _mm256_cmp_pd(scaled, _mm256_set1_pd(-1.0), _CMP_GT_OQ));
    return _mm256_cvttpd_epi32(v);
  };
  const auto across = [&](__m256d v, double beam, int n) {  // (v − beam)/W·n + n/2
    return _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(v, _mm256_set1_pd(beam)),
                                                     _mm256_set1_pd(grid.width)),
                                       _mm256_set1_pd(n)),
                         _mm256_set1_pd(n / 2));
  };
  const __m128i I = cellOf(across(X, grid.beamX, grid.nx), grid.nx);
  const __m128i J = cellOf(across(Y, grid.beamY, grid.ny), grid.ny);
  const __m128i K =
      cellOf(_mm256_mul_pd(_mm256_div_pd(Z, _mm256_set1_pd(grid.depth)), _mm256_set1_pd(grid.nz)),
             grid.nz);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&i[p]), I);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&j[p]), J);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&k[p]), K);
  const __m128i minusOne = _mm_set1_epi32(-1);
  const auto within = [&](__m128i v, int n) {
    return _mm_and_si128(_mm_cmpgt_epi32(v, minusOne), _mm_cmplt_epi32(v, _mm_set1_epi32(n)));
  };
  const __m128i inside =
      _mm_and_si128(_mm_and_si128(within(I, grid.nx), within(J, grid.ny)), within(K, grid.nz));
  // i + nx (j + ny k) for the cells inside, whose indices are below 2³¹ and not negative.
  const __m256i index = _mm256_add_epi64(
      _mm256_cvtepi32_epi64(I),
      _mm256_mul_epu32(
          _mm256_set1_epi64x(grid.nx),
          _mm256_add_epi64(_mm256_cvtepi32_epi64(J), _mm256_mul_epu32(_mm256_set1_epi64x(grid.ny),
                                                                      _mm256_cvtepi32_epi64(K)))));
  const __m256i c =
      _mm256_blendv_epi8(_mm256_set1_epi64x(-1), index, _mm256_cvtepi32_epi64(inside));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(&cell[p]), c);
  for (std::size_t l = 0; l < 4; ++l) {
    if (cell[p + l] >= 0) __builtin_prefetch(&cells[cell[p + l]], 1);
  }
}

// Flight for flights p … p + 3, one lane each.
void DepositionPlan::Flights4(std::size_t p) {
  const auto at = [](const std::vector<double>& v, std::size_t q) {
    return _mm256_loadu_pd(&v[q]);
  };
  const __m256d dx = _mm256_sub_pd(at(x, p + 1), at(x, p));
  const __m256d dy = _mm256_sub_pd(at(y, p + 1), at(y, p));
  const __m256d dz = _mm256_sub_pd(at(z, p + 1), at(z, p));
  const __m256d s = at(step, p);
  const __m256d g = _mm256_div_pd(_mm256_sub_pd(at(energy, p), at(energy, p + 1)), s);
  const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz)));
  _mm256_storeu_pd(&perNm[p], g);
  _mm256_storeu_pd(&flightLength[p], length);
  _mm256_storeu_pd(&amount[p], _mm256_mul_pd(length, g));
  const __m256d zero = _mm256_setzero_pd();
  const __m256i valid = _mm256_castpd_si256(
      _mm256_and_pd(_mm256_cmp_pd(s, zero, _CMP_GT_OQ), _mm256_cmp_pd(length, zero, _CMP_GT_OQ)));
  const auto ints = [](const std::vector<int>& v, std::size_t q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[q]));
  };
  const __m128i sameCell = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(ints(i, p), ints(i, p + 1)),
                                                       _mm_cmpeq_epi32(ints(j, p), ints(j, p + 1))),
                                         _mm_cmpeq_epi32(ints(k, p), ints(k, p + 1)));
  const __m128i walk32 =
      _mm_andnot_si128(sameCell, _mm_cmpgt_epi32(ints(i, p), _mm_set1_epi32(-1)));
  const __m256i walk = _mm256_cvtepi32_epi64(walk32);
  const __m256i endInside = _mm256_cmpgt_epi64(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&cell[p + 1])), _mm256_set1_epi64x(-1));
  const __m256i kinds = _mm256_and_si256(
      valid, _mm256_or_si256(_mm256_and_si256(walk, _mm256_set1_epi64x(kWalk)),
                             _mm256_andnot_si256(
                                 walk, _mm256_and_si256(endInside, _mm256_set1_epi64x(kOneCell)))));
  // The low half of each 64-bit lane, the four in a row.
  const __m256i packed =
      _mm256_permutevar8x32_epi32(kinds, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&kind[p]), _mm256_castsi256_si128(packed));
}
#endif

void DepositionPlan::Make(const Grid& grid, const std::vector<TrajectoryPoint>& points,
                          double* cells) {
  const std::size_t n = points.size();
  for (auto* v : {&x, &y, &z, &energy, &step, &perNm, &flightLength, &amount}) v->resize(n);
  for (auto* v : {&i, &j, &k, &kind}) v->resize(n);
  cell.resize(n);
  std::size_t p = 0;
#if defined(__AVX2__)
  for (; p + 4 <= n; p += 4) Points4(grid, p, &points[p], cells);
#endif
  for (; p < n; ++p) Point(grid, p, points[p], cells);
  const std::size_t flights = n == 0 ? 0 : n - 1;
  p = 0;
#if defined(__AVX2__)
  for (; p + 4 <= flights; p += 4) Flights4(p);
#endif
  for (; p < flights; ++p) Flight(p);
}

// The additions of a flight that crosses cells: along the flight from face to face, each piece
// to the cell it runs in, the rest to the cell of its end.
void WalkFlight(const Grid& grid, const GridFaces& faces, const DepositionPlan& plan,
                const std::vector<TrajectoryPoint>& points, std::size_t p, double* cells) {
  const auto face = [](const std::vector<float>& kept, int n, auto compute) {
    return static_cast<std::size_t>(n) < kept.size() ? kept[static_cast<std::size_t>(n)]
                                                     : compute(n);
  };
  const auto faceX = [&](int n) { return face(faces.x, n, [&](int m) { return grid.FaceX(m); }); };
  const auto faceY = [&](int n) { return face(faces.y, n, [&](int m) { return grid.FaceY(m); }); };
  const auto faceZ = [&](int n) { return face(faces.z, n, [&](int m) { return grid.FaceZ(m); }); };

  const TrajectoryPoint& P = points[p];
  const TrajectoryPoint& Q = points[p + 1];
  // The loss per nm and the length as the plan worked them out: (E_P − E_Q)/step and
  // √(dx² + dy² + dz²).
  const double g = plan.perNm[p];
  const double dx = Q.x - P.x, dy = Q.y - P.y, dz = Q.z - P.z;
  const double length = plan.flightLength[p];
  int i = plan.i[p], j = plan.j[p], k = plan.k[p];
  const int i2 = plan.i[p + 1], j2 = plan.j[p + 1], k2 = plan.k[p + 1];
  const int budget = std::abs(k - k2) + std::abs(j - j2) + std::abs(i - i2);
  double cx = P.x, cy = P.y, cz = P.z;
  bool moved = false;  // cx, cy, cz left P

  const double ux = dx / length, uy = dy / length, uz = dz / length;
  double walked = 0.0;
  for (int steps = 0; j >= 0 && k >= 0 && (i != i2 || j != j2 || k != k2) &&
                      walked < P.stepLength && steps < budget;
       ++steps) {
    // The face of the current cell ahead in x, then y, then z, whose crossing point lies on
    // the current cell's other two extents.
    double t = 0.0;
    int di = 0, dj = 0, dk = 0;
    if (ux != 0.0) {
      t = (faceX(ux > 0 ? i + 1 : i) - cx) / ux;
      if (t > 0 && Within(cy + t * uy, faceY(j), faceY(j + 1)) &&
          Within(cz + t * uz, faceZ(k), faceZ(k + 1))) {
        di = ux > 0 ? 1 : -1;
      }
    }
    if (di == 0 && uy != 0.0) {
      t = (faceY(uy > 0 ? j + 1 : j) - cy) / uy;
      if (t > 0 && Within(cx + t * ux, faceX(i), faceX(i + 1)) &&
          Within(cz + t * uz, faceZ(k), faceZ(k + 1))) {
        dj = uy > 0 ? 1 : -1;
      }
    }
    if (di == 0 && dj == 0 && uz != 0.0) {
      t = (faceZ(uz > 0 ? k + 1 : k) - cz) / uz;
      if (t > 0 && Within(cy + t * uy, faceY(j), faceY(j + 1)) &&
          Within(cx + t * ux, faceX(i), faceX(i + 1))) {
        dk = uz > 0 ? 1 : -1;
      }
    }
    if (di == 0 && dj == 0 && dk == 0) continue;  // no face found: the position stays

    // The piece up to the face belongs to the cell being left (t is its length, u being a
    // unit vector).
    if (grid.Inside(i, j, k)) cells[grid.Index(i, j, k)] += t * g;
    cx += t * ux;
    cy += t * uy;
    cz += t * uz;
    i += di;
    j += dj;
    k += dk;
    walked += t;
    moved = true;
    if (i < 0) break;
  }
  if (plan.cell[p + 1] >= 0) {
    // From P the rest is the whole flight, whose length is known.
    const double rx = Q.x - cx, ry = Q.y - cy, rz = Q.z - cz;
    const double rest = moved ? std::sqrt(rx * rx + ry * ry + rz * rz) : length;
    cells[plan.cell[p + 1]] += rest * g;
  }
}

}  // namespace

int DepositionCell(double scaled, int divisions) {
  if (!(scaled > -1.0)) return -1;  // NaN falls outside as well
  if (scaled >= divisions) return divisions;
  return static_cast<int>(scaled);
}

std::string_view DepositEnergy(Simulation& s, const Trajectory& trajectory) {
  Grid grid;
  if (!MakeGrid(s, grid)) return {};
  if (s.EnergyGrid.empty()) {
    if (!Allocatable(grid)) return "Not enough memory for DEpos";
    try {
      s.EnergyGrid.assign(grid.Cells(), 0.0);
    } catch (const std::bad_alloc&) {
      return "Not enough memory for DEpos";
    }
    try {
      s.DiffusedGrid.assign(grid.Cells(), 0.0);
    } catch (const std::bad_alloc&) {
      s.EnergyGrid.clear();
      return "Not enough memory for DiffusedDEpos";
    }
    s.MaxEnergyDensity = 0.0;
  }
  if (s.EnergyGrid.size() != grid.Cells()) return {};  // divisions changed under a loaded grid
  double* cells = s.EnergyGrid.data();
  thread_local GridFaces faces;
  if (!faces.For(grid)) faces.Compute(grid);

  // First what every point and flight needs (cells, lengths, amounts), then the additions in
  // flight order: most flights stay in one cell and add one amount, the others walk.
  const std::vector<TrajectoryPoint>& points = trajectory.points;
  thread_local DepositionPlan plan;
  plan.Make(grid, points, cells);
  const std::size_t flights = points.empty() ? 0 : points.size() - 1;
  for (std::size_t p = 0; p < flights; ++p) {
    const int kind = plan.kind[p];
    if (kind == kOneCell) {
      cells[plan.cell[p + 1]] += plan.amount[p];
    } else if (kind == kWalk) {
      WalkFlight(grid, faces, plan, points, p, cells);
    }
  }
  return {};
}

void NormalizeEnergyGrid(Simulation& s) {
  if (s.electronsSimulated <= 0 || s.EnergyGrid.empty()) return;
  const double electrons = static_cast<double>(s.electronsSimulated);
  for (double& cell : s.EnergyGrid) cell /= electrons;
  s.MaxEnergyDensity = *std::max_element(s.EnergyGrid.begin(), s.EnergyGrid.end());
}

bool ComputeDiffusedGrid(Simulation& s) {
  Grid grid;
  if (!MakeGrid(s, grid) || !Allocatable(grid) || s.EnergyGrid.size() != grid.Cells()) {
    return false;
  }
  const int nx = grid.nx, ny = grid.ny, nz = grid.nz;
  const double sx = grid.width / nx, sy = grid.width / ny, sz = grid.depth / nz;
  const double length = s.diffusionLength;
  const double a = s.surfaceFactor;

  // Layers of mirror images above the surface: those within 5 L of it, at most nz.
  int m = 0;
  if (a != 0.0 && length > 0.0) {
    const double reach = std::floor(5.0 * length / sz);
    m = reach >= nz ? nz : static_cast<int>(std::max(0.0, reach));
  }
  const int layers = nz + m;  // extended column: layer t holds depth layer t − m
  const std::size_t rowLength = static_cast<std::size_t>(2 * nx - 1);
  const std::size_t planeCells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);

  std::vector<double> kernel, sum;
  try {
    // Kernel rows by offset: for |Δk| and |Δj|, the values of Δi = −(nx − 1) … nx − 1, so that
    // a source at column si reaches target column ti at position nx − 1 − si + ti.
    kernel.resize(static_cast<std::size_t>(layers) * static_cast<std::size_t>(ny) * rowLength);
    sum.assign(planeCells * static_cast<std::size_t>(layers), 0.0);
    s.DiffusedGrid.resize(grid.Cells());
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int dk = 0; dk < layers; ++dk) {
    for (int dj = 0; dj < ny; ++dj) {
      double* row = &kernel[(static_cast<std::size_t>(dk) * ny + dj) * rowLength];
      for (int di = -(nx - 1); di < nx; ++di) {
        const double rx = di * sx, ry = dj * sy, rz = dk * sz;
        row[di + nx - 1] = Kernel(std::sqrt(rx * rx + ry * ry + rz * rz), length);
      }
    }
  }

  // The non-empty cells, in grid order: every target cell sums its sources in this order.
  const double* energy = s.EnergyGrid.data();
  std::vector<Source> sources;
  try {
    for (int sk = 0; sk < nz; ++sk) {
      for (int sj = 0; sj < ny; ++sj) {
        for (int si = 0; si < nx; ++si) {
          const double e = energy[grid.Index(si, sj, sk)];
          if (e != 0.0) sources.push_back({si, sj, sk, e});
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  // One target layer at a time, so that its plane stays in the nearest cache while every
  // source adds to it; the layers are independent and shared among the processor's cores.
  const auto spreadLayer = [&](int t) {
    double* plane = &sum[static_cast<std::size_t>(t) * planeCells];
    for (const Source& source : sources) {
      const std::size_t dk = static_cast<std::size_t>(std::abs(t - m - source.k));
      const double* kernelPlane = &kernel[dk * static_cast<std::size_t>(ny) * rowLength];
      const std::size_t shift = static_cast<std::size_t>(nx - 1 - source.i);
      for (int tj = 0; tj < ny; ++tj) {
        const std::size_t dj = static_cast<std::size_t>(std::abs(tj - source.j));
        AddScaled(plane + static_cast<std::size_t>(tj) * nx, kernelPlane + dj * rowLength + shift,
                  source.e, nx);
      }
    }
  };
  ForEachLayer(layers, spreadLayer);

  // Real layer k sits at extended layer k + m; its mirror image −k − 1 at m − k − 1.
  double* diffused = s.DiffusedGrid.data();
  for (int k = 0; k < nz; ++k) {
    const double* real = &sum[static_cast<std::size_t>(k + m) * planeCells];
    const double* mirror = k < m ? &sum[static_cast<std::size_t>(m - k - 1) * planeCells] : nullptr;
    const std::size_t base = static_cast<std::size_t>(k) * planeCells;
    for (std::size_t c = 0; c < planeCells; ++c) {
      diffused[base + c] = energy[base + c] + real[c] + (mirror ? a * mirror[c] : 0.0);
    }
  }
  s.lastDiffusionLength = length;
  s.lastSurfaceFactor = a;
  return true;
}
