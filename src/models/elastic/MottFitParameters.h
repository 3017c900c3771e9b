#pragma once

#include <array>

/// Elements (Z = 1 … 94) covered by the fitted Mott cross sections.
inline constexpr int MOTT_FIT_ELEMENTS = 94;

/// One element's fit: values[0 … 7] are p0 … p7 of the angular distribution, values[8] and
/// values[9] are a and b of the total cross section.
struct MottFitColumn {
  std::array<double, 10> values{};
};

/// The fit parameters; entry Z − 1 belongs to Z.
extern const std::array<MottFitColumn, MOTT_FIT_ELEMENTS> MOTT_FIT_PARAMETERS;

/// True when element Z has fitted parameters.
bool HasMottFit(int z);
