#pragma once

#include <array>

namespace elastic {

/// Screening function phi(r) = sum_i a[i] exp(-alpha[i] r) of a neutral atom; r in Bohr radii,
/// alpha in inverse Bohr radii, sum_i a[i] = 1.
struct Screening {
  std::array<double, 3> a;
  std::array<double, 3> alpha;
};

/// The screening function of element Z: the DHFS fit for Z = 1 … 92, Thomas-Fermi-Moliere above.
Screening ScreeningFunction(int z);

}  // namespace elastic
