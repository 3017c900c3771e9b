#pragma once

#include <limits>

#include "models/FastMath.h"

// What Casnati's cross section takes from the edge energy alone, computed as the formula writes
// it, kept for the few edges a run meets (one per element and shell).
struct CasnatiEdge {
  float edgeKeV = std::numeric_limits<float>::quiet_NaN();  // matches no edge until filled
  double ec = 0.0, ec1 = 0.0, ecPlus2TimesEc = 0.0;
  PowBase edgeRatio;  // E_c / 0.0136 keV
  float edgeSquared = 0.0f;
  // For the production's shorter route: ln(E_c / 0.0136 keV), and the constant factor with
  // (ε_c + 2) and 1 / E_c² in it.
  double logRatio = 0.0, productionFactor = 0.0;
};

/// The terms of an edge, computed once for the few edges a run meets (one per element and shell).
const CasnatiEdge& CasnatiEdgeTerms(float edgeKeV);
