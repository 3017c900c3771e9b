#pragma once
// The deposition grid's geometry and the plan of a trajectory's additions, shared by the
// deposition (Deposition.cpp) and its four-lane passes (DepositionPlan4.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "results/Deposition.h"
#include "simulation/record/Trajectory.h"

namespace deposition {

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
  /// Make one point and one flight at a time: the twin of its four-lane passes.
  void MakeOneByOne(const Grid& grid, const std::vector<TrajectoryPoint>& points, double* cells);

 private:
  /// Every array to n entries (their storage kept).
  void Size(std::size_t n);
  void Point(const Grid& grid, std::size_t p, const TrajectoryPoint& P, double* cells);
  void Flight(std::size_t p);
#if defined(__AVX2__)
  // Point and Flight on four lanes (DepositionPlan4.cpp).
  void Points4(const Grid& grid, std::size_t p, const TrajectoryPoint* P, double* cells);
  void Flights4(std::size_t p);
#endif
};

}  // namespace deposition
