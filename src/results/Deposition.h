#pragma once

#include <memory>
#include <string_view>

class Simulation;
class Trajectory;

// The energy deposition grid: nx × ny × nz cells over the lateral range W centred on the beam
// and the depths 0 … D (D the point's maximum range), cell (i, j, k) at i + nx·(j + ny·k).
// Every flight between two points of a trajectory deposits its energy loss along the cells it
// crosses, in proportion to the length it runs in each; the grid then holds keV per cell summed
// over electrons until the end of the point divides it by the electron count.

/// Cell index along one axis of a coordinate already scaled to cells (v = (x − x0)/W·n + n/2):
/// the integer part toward zero, so that −1 < v < 0 still falls in cell 0, with everything
/// beyond the grid on either side folded onto −1 or n (a flight never re-enters a box it has
/// left, so nothing outside the grid needs its exact cell).
int DepositionCell(double scaled, int divisions);

/// Deposits the energy lost along the flights of finished trajectories, keeping its working
/// storage (the grid's faces, the plan of a trajectory's additions) from one to the next: a run
/// keeps one per thread that collects.
class DepositionCollector {
 public:
  DepositionCollector();
  ~DepositionCollector();
  DepositionCollector(DepositionCollector&&) noexcept;
  DepositionCollector& operator=(DepositionCollector&&) noexcept;

  /// Deposits the energy lost along each flight of a finished trajectory. The grids are
  /// created (zeroed) by the first call of a point. Returns the text of the message to show
  /// when a grid cannot be allocated, otherwise an empty text.
  std::string_view Deposit(Simulation& simulation, const Trajectory& trajectory);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

/// One trajectory's deposition with a collector of its own: for a single trajectory now and
/// then (a run keeps its collector).
std::string_view DepositEnergy(Simulation& simulation, const Trajectory& trajectory);

/// At the end of a point: keV per electron per cell, and the largest cell as the maximum
/// energy density. Nothing happens without electrons or without a grid.
void NormalizeEnergyGrid(Simulation& simulation);

/// Spreads the deposited energy by carrier diffusion: each cell receives E(s)·exp(−r/L)/r from
/// every other cell s at distance r (L the diffusion length), plus its own energy. With a
/// non-zero surface factor a, the field of the mirror image of the sources above the surface,
/// weighted by a, is added to the layers within 5 L of it (a = −1: carriers recombine at the
/// surface). Remembers L and a as the values last used. False when there is no grid to spread
/// or the diffused grid cannot be allocated.
bool ComputeDiffusedGrid(Simulation& simulation);
