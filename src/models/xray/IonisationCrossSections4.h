#pragma once

#include <cstddef>

// Casnati's production on four lanes (AVX2); its twin is the formula, float(Casnati(…) × length),
// which CasnatiProduction takes for the flights these lanes leave, and a test holds the two to the
// same bits.

/// The production of flights 0 … n − 1 for the largest n ≤ count that is a multiple of four, at
/// one edge (above 0), eight and four lanes at a time; returns n. Only where the processor has
/// the lanes and the inline functions agree with the library (QUOREL_VECTOR_MATH and
/// fastmath::kInlineAgrees).
std::size_t CasnatiProduction4(float edgeKeV, const float* energyKeV, const double* lengths,
                               std::size_t count, float* out);
