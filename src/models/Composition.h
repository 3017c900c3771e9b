#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Simulation;
class Region;
class Element_Info;

/// One element of a chemical formula and its number of atoms.
struct FormulaTerm {
  std::string symbol;
  int count = 1;
};

/// Splits a formula such as "SiO2" into its terms, in order: an upper-case letter, optionally
/// one lower-case letter, then an optional count (missing or 0 means 1; counts are capped at
/// one billion). Every other character is skipped. Repeated symbols are not merged here.
std::vector<FormulaTerm> ParseFormula(std::string_view formula);

/// What is wrong with a formula typed where no guessing is wanted (the runner's options): it
/// must be element symbols of the table, each followed by an optional count above 0, and
/// nothing else ("Fe2O3" yes; "Fe2O3)(", "Si-O", "Cu0", "Xx" no). Nothing when it is sound.
std::optional<std::string> FormulaProblem(std::string_view formula);

/// A new element for a symbol: its table properties, its X-ray energies, J from the
/// Simulation's ionisation-potential model and Joy and Luo's k. An unknown symbol gives an
/// element of density −1 with no J or k.
std::unique_ptr<Element_Info> DefineElement(std::string_view symbol, const Simulation& simulation);

/// Totals of a region's composition.
struct CompositionTotals {
  double atoms = 0.0;  ///< Σ n
  double mass = 0.0;   ///< Σ n · A (g/mol)
  double meanZ = 0.0;  ///< Σ Z · n / Σ n
};

/// Replaces the region's elements by those of the formula (counts from the formula) and
/// refreshes the composition with computed fractions.
CompositionTotals DefineElementsFromFormula(Region& region, std::string_view formula,
                                            const Simulation& simulation, bool userDefinedDensity);

/// Merges elements of the same symbol (adding their counts), then, unless the user typed them,
/// derives weight fractions n·A/Σ(n·A) and atomic fractions n/Σn for the known elements, and
/// unless the user typed it, the density 1/Σ(c/ρ) from the pure-element densities.
CompositionTotals RefreshComposition(Region& region, bool userDefinedFractions,
                                     bool userDefinedDensity);

/// 1 / Σ (weight fraction / pure density) over the known elements, or 0 when that sum is 0.
double DensityFromWeightFractions(const Region& region);
