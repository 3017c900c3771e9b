#include "results/Deposition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "models/FastMath.h"
#include "results/DepositionPlan.h"
#include "simulation/record/Trajectory.h"
#include "simulation/record/simul.h"
#include "simulation/run/WorkerPool.h"

namespace deposition {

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

void DepositionPlan::Size(std::size_t n) {
  for (auto* v : {&x, &y, &z, &energy, &step, &perNm, &flightLength, &amount}) v->resize(n);
  for (auto* v : {&i, &j, &k, &kind}) v->resize(n);
  cell.resize(n);
}

void DepositionPlan::Make(const Grid& grid, const std::vector<TrajectoryPoint>& points,
                          double* cells) {
  const std::size_t n = points.size();
  Size(n);
  std::size_t p = 0;
#if defined(__AVX2__)
  for (; p + 4 <= n; p += 4) Points4(grid, p, &points[p], cells);  // DepositionPlan4.cpp
#endif
  for (; p < n; ++p) Point(grid, p, points[p], cells);
  const std::size_t flights = n == 0 ? 0 : n - 1;
  p = 0;
#if defined(__AVX2__)
  for (; p + 4 <= flights; p += 4) Flights4(p);
#endif
  for (; p < flights; ++p) Flight(p);
}

void DepositionPlan::MakeOneByOne(const Grid& grid, const std::vector<TrajectoryPoint>& points,
                                  double* cells) {
  const std::size_t n = points.size();
  Size(n);
  for (std::size_t p = 0; p < n; ++p) Point(grid, p, points[p], cells);
  for (std::size_t p = 0; p + 1 < n; ++p) Flight(p);
}

}  // namespace deposition

using namespace deposition;

namespace {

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

struct DepositionCollector::Scratch {
  GridFaces faces;
  DepositionPlan plan;
};

DepositionCollector::DepositionCollector() : scratch_(std::make_unique<Scratch>()) {}
DepositionCollector::~DepositionCollector() = default;
DepositionCollector::DepositionCollector(DepositionCollector&&) noexcept = default;
DepositionCollector& DepositionCollector::operator=(DepositionCollector&&) noexcept = default;

std::string_view DepositEnergy(Simulation& simulation, const Trajectory& trajectory) {
  return DepositionCollector().Deposit(simulation, trajectory);
}

std::string_view DepositionCollector::Deposit(Simulation& s, const Trajectory& trajectory) {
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
  GridFaces& faces = scratch_->faces;
  if (!faces.For(grid)) faces.Compute(grid);

  // First what every point and flight needs (cells, lengths, amounts), then the additions in
  // flight order: most flights stay in one cell and add one amount, the others walk.
  const std::vector<TrajectoryPoint>& points = trajectory.points;
  DepositionPlan& plan = scratch_->plan;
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
  s.diffusedElectrons = -1;  // a grid spread before is no longer this one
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
  s.diffusedElectrons = s.electronsSimulated;
  s.lastSurfaceFactor = a;
  return true;
}
