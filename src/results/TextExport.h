#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/record/simul.h"

// Text exports of results (numbers in the stream's default formatting), shared by the desktop
// displays and the headless runner.

/// A text stored in a file as UTF-8 text: valid UTF-8 as it is, anything else read as
/// Windows-1252 (the desktop's labels, "nm²" with 0xB2).
std::string Utf8(const std::string& bytes);

/// The retained trajectories of a point: per trajectory a ruled block with its flags and means
/// and one line per point (x, y, z, direction cosines, energy, region name). Trajectories read
/// from a file have no directions: a first line says so and their direction cells stay empty.
void WriteTrajectoriesText(std::ostream& out, const Simulation& point);

/// The depth (phi(rho z)) or radial X-ray distributions of the element `symbol`, summed over
/// every region that holds it: totals of the lines that were generated, then one row per slice
/// or ring. False when the point has no such element or no X-ray arrays.
bool WriteXRayText(std::ostream& out, const Simulation& point, const std::string& symbol,
                   bool radial);

/// How an element's block of X-ray distributions starts: its title before the symbol, and
/// whether the totals ("Intensities:") follow it.
struct XRayBlockHeading {
  std::string title = "PRZ of ";
  bool totals = true;
  bool copy = false;  ///< the clipboard's form: numbers as "%f"
};
/// WriteXRayText with another heading (the all-elements exports head their blocks otherwise).
bool WriteXRayBlock(std::ostream& out, const Simulation& point, const std::string& symbol,
                    bool radial, const XRayBlockHeading& heading);

/// The distinct element symbols of a point's sample, in the order they first appear.
std::vector<std::string> ElementSymbols(const Simulation& point);

/// An element's X-ray results summed over every region that holds it (a symbol may sit in
/// several layers or grains): totals by shell (K, LIII, MV), and the depth or radial arrays
/// slice by slice.
struct XRaySums {
  std::array<double, 3> generatedTotal{}, emittedTotal{};
  std::array<std::vector<double>, 3> generated, emitted;
};
/// Adds up `symbol`'s results over the point's regions into `sums` (`radial`: the ring arrays,
/// else the depth arrays); false when no region holds the symbol with X-ray arrays.
bool SumXRays(const Simulation& point, const std::string& symbol, bool radial, XRaySums& sums);

/// Mass depth ρz (µg/cm²) of the depth z (nm) under the beam: the layers' densities over the
/// thickness of each that lies above z (the grain under the beam in a grain-boundary sample).
double MassDepth(const Simulation& point, double z);

/// X-ray totals of one element symbol summed over every region that holds it.
struct XRayTotals {
  std::string symbol;
  std::array<double, 3> generated{}, emitted{};  ///< K, LIII, MV shells
  /// Standard errors of the totals (absolute): the regions' errors added, which bounds the error
  /// of the sum whatever the regions' correlation (0 when unknown).
  std::array<double, 3> generatedError{}, emittedError{};
};
/// The X-ray totals of a point by element symbol, in the order the symbols first appear.
std::vector<XRayTotals> XRayTotalsBySymbol(const Simulation& point);

/// The energy deposition grid the displays show (spread by carrier diffusion when that is
/// enabled), as XZ planes and then XY planes, every column, row and plane labelled by its cells'
/// lower edge in sample coordinates (nm). False without a grid.
bool WriteDepositionText(std::ostream& out, Simulation& point);

/// The backscattering coefficient by line-scan position (scanFrom + i × scanStep, nm) held by a
/// scan's first point, with the sensor-weighted series when the sensor was on.
void WriteBeByPositionText(std::ostream& out, const Simulation& holder);

/// The X-ray intensities (K, LIII, MV) of the element `symbol` by line-scan position, held by a
/// scan's first point: one row per position (scanFrom + i × scanStep, nm). False when the point
/// holds none for that symbol.
/// The X-ray intensities by line-scan position of the element `symbol` that a scan's first point
/// holds, or null.
const Simulation::LineScanXRay* LineScanXRayOf(const Simulation& holder, const std::string& symbol);

/// Rows of the intensities by position: the positions' count (the longest line's).
std::size_t LineScanRows(const Simulation::LineScanXRay& entry);

bool WriteXRayIntensityText(std::ostream& out, const Simulation& holder, const std::string& symbol);
