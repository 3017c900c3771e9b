/*
 * Produces an element's elastic-scattering tables and writes them as binary files. For each
 * energy, ComputeElementTables builds the atomic field, its phase shifts and its angular
 * distribution. It then reads off the total cross section and the scattering angle at each of the
 * 200 probability nodes. WriteElementFiles packs those rows into two little-endian byte buffers
 * and hands each buffer to WriteFileAtomically, throwing on the first failure.
 */
#include "ElementTables.h"

#include "models/ElementTables.h"
#include "simulation/io/SafeFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace elastic {
namespace {

// Appends the raw bytes of value, reversed on big-endian hosts so the buffer is little-endian on
// every platform; T must be trivially copyable for the memcpy.
template <class T>
void PutLE(std::vector<char>& out, T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

std::array<double, 200> ProbabilityNodes() {
  std::array<double, 200> nodes{};
  // Three bands of steps: k = 100 gives 0.9, k = 150 gives 0.98 and k = 200 gives 1.0, so the
  // nodes crowd towards the tail of the distribution.
  for (int k = 1; k <= 200; ++k) {
    double p;
    if (k <= 100)
      p = 0.009 * k;
    else if (k <= 150)
      p = 0.9 + 0.0016 * (k - 100);
    else
      p = 0.98 + 0.0004 * (k - 150);
    nodes[k - 1] = p;
  }
  return nodes;
}

double WignerSeitzRadius(int z) {
  const ElementProperties& element = ElementPropertyTable()[z];
  // Atoms per cm³ of the pure element, and the radius of the sphere each one fills, in Bohr.
  const double atoms = element.density * 6.02214076e23 / element.atomicWeight;
  // The Bohr radius in cm is kBohrNm times 1e-7, so dividing the radius in cm by it yields Bohr.
  return std::cbrt(3.0 / (4.0 * kPi * atoms)) / (kBohrNm * 1e-7);
}

ElementTableRows ComputeElementTables(int z, const std::vector<double>& energiesKeV,
                                      const TableOptions& options) {
  ElementTableRows rows;
  const auto nodes = ProbabilityNodes();
  const double hundredthNm2 = kBohrNm * kBohrNm / 0.01;  // Bohr^2 in units of 0.01 nm^2
  for (double energy : energiesKeV) {
    // A new field for each energy; when enabled, the muffin-tin radius is the Wigner-Seitz radius
    // of the pure element.
    const AtomicField field(z, HartreeFromKeV(energy), options.exchange,
                            options.muffinTin ? WignerSeitzRadius(z) : 0.0);
    const PhaseShifts shifts = ComputePhaseShifts(field, options.phaseShifts);
    const AngularDistribution distribution = ComputeDistribution(shifts, options.angles);
    std::array<float, 200> row{};
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      const double degrees = AngleAtProbability(distribution, nodes[j]) * 180 / kPi;
      // The last node (P = 1) is stored as exactly 180 degrees instead of the looked-up angle.
      row[j] = static_cast<float>(j + 1 == nodes.size() ? 180.0 : degrees);
    }
    rows.energiesKeV.push_back(energy);
    // sigmaPartialWaves is in Bohr^2; one Bohr^2 becomes about 0.28 table units.
    rows.sigma.push_back(distribution.sigmaPartialWaves * hundredthNm2);
    rows.angles.push_back(row);
  }
  return rows;
}

void WriteElementFiles(const std::filesystem::path& folder, const std::string& stem,
                       const ElementTableRows& rows) {
  std::vector<char> total, angles;
  // Loops over sigma, so energiesKeV and angles need at least as many entries. Each energy adds
  // one 16-byte record (energy, sigma) to .tot and one 800-byte row of 200 floats to .r.
  for (std::size_t i = 0; i < rows.sigma.size(); ++i) {
    PutLE(total, rows.energiesKeV[i]);
    PutLE(total, rows.sigma[i]);
    for (float angle : rows.angles[i]) PutLE(angles, angle);
  }
  for (const auto& [name, file] :
       {std::pair{stem + ".tot", &total}, std::pair{stem + ".r", &angles}}) {
    std::string error;
    const auto* bytes = file;  // a plain variable: lambdas may not capture structured bindings
    if (!WriteFileAtomically((folder / name).string(),
                             [&](std::ostream& out) {
                               out.write(bytes->data(),
                                         static_cast<std::streamsize>(bytes->size()));
                             },
                             &error)) {
      // The first failed write ends the loop, so no .r file is attempted after a .tot failure.
      throw std::runtime_error(error);
    }
  }
}

}  // namespace elastic
