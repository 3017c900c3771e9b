/*
 * Turns chemical formulas into a region's elements and derives the composition from them.
 * FormulaProblem checks a formula strictly, while ParseFormula reads one leniently, skipping what
 * it cannot use. DefineElementsFromFormula builds each term's element with DefineElement and then
 * calls RefreshComposition, which merges repeated symbols and derives totals, fractions and,
 * unless the user set it, the density. An element missing from the table is marked by density −1,
 * and the fraction and density steps skip such elements.
 */
#include "models/Composition.h"

#include <algorithm>

#include "models/ElementTables.h"
#include "models/EnergyLoss.h"
#include "simulation/record/simul.h"

namespace {

constexpr int kLargestCount = 1000000000;

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the digits from `at`; a missing count or an all-zero count gives 1, so "O12" gives 12 and
// "O" or "O0" give 1. Once the running count reaches 1e8, the next digit saturates it at 1e9, and
// it stays there.
int CountAt(std::string_view text, std::size_t at) {
  int count = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    count = count >= kLargestCount / 10 ? kLargestCount : count * 10 + (text[at] - '0');
  }
  return count == 0 ? 1 : count;
}

bool Known(const Element_Info& element) {
  return element.density != -1.0;
}

}  // namespace

std::optional<std::string> FormulaProblem(std::string_view formula) {
  const std::string text(formula);
  if (formula.empty()) return "the formula is empty";
  std::size_t i = 0;
  while (i < formula.size()) {
    if (!IsUpper(formula[i])) {
      return "\"" + text + "\" is not a formula: at character " + std::to_string(i + 1) +
             " an element symbol (a capital letter) should begin";
    }
    std::string symbol{formula[i++]};
    if (i < formula.size() && IsLower(formula[i])) symbol += formula[i++];
    if (!LookupElement(symbol.c_str())) {
      return "\"" + text + "\": \"" + symbol + "\" is not an element symbol";
    }
    const std::size_t digits = i;
    while (i < formula.size() && IsDigit(formula[i])) ++i;
    // CountAt also returns 1 for a count of "1", so a zero count is recognised by its digits all
    // being '0': "Cu0" and "Cu00" fail, "Cu1" and "Cu10" pass.
    if (i > digits && CountAt(formula, digits) == 1 &&
        formula.substr(digits, i - digits).find_first_not_of('0') == std::string_view::npos) {
      return "\"" + text + "\": " + symbol + " has a count of 0";
    }
  }
  return std::nullopt;
}

std::vector<FormulaTerm> ParseFormula(std::string_view formula) {
  std::vector<FormulaTerm> terms;
  const std::size_t length = formula.size();
  // Every capital before the last character starts a term, and a lower-case letter after it joins
  // the symbol without any table check. In "H2O", H gets count 2 and the final O is taken by the
  // step after the loop with count 1.
  for (std::size_t i = 0; i + 1 < length; ++i) {
    if (!IsUpper(formula[i])) continue;
    if (IsLower(formula[i + 1])) {
      terms.push_back({std::string{formula[i], formula[i + 1]}, CountAt(formula, i + 2)});
    } else {
      terms.push_back({std::string{formula[i]}, CountAt(formula, i + 1)});
    }
  }
  if (length > 0 && IsUpper(formula[length - 1])) {
    terms.push_back({std::string{formula[length - 1]}, 1});
  }
  return terms;
}

std::unique_ptr<Element_Info> DefineElement(std::string_view symbol, const Simulation& simulation) {
  auto element = std::make_unique<Element_Info>();
  for (std::size_t i = 0; i < 2 && i < symbol.size(); ++i) element->symbol[i] = symbol[i];
  const ElementProperties* properties = LookupElement(element->symbol.data());
  // The density of −1 is what Known tests for, so this element gets counted in totals but no
  // fractions.
  if (!properties) {
    element->density = -1.0;
    return element;
  }
  element->z = properties->z;
  element->density = properties->density;
  element->atomicWeight = properties->atomicWeight;
  element->fermiEnergy = properties->fermiEnergy;
  element->fermiWaveNumber = properties->fermiWaveNumber;
  element->plasmonEnergy = properties->plasmonEnergy;
  // J is set only when the Simulation has an ionisation-potential model.
  if (simulation.ionisationPotentialFn) {
    element->ionisationPotential = simulation.ionisationPotentialFn(element->z);
  }
  element->joyLuoK = JoyLuoK(element->z);
  SetLineEnergies(*element);
  return element;
}

CompositionTotals DefineElementsFromFormula(Region& region, std::string_view formula,
                                            const Simulation& simulation, bool userDefinedDensity) {
  region.elements.clear();
  for (const FormulaTerm& term : ParseFormula(formula)) {
    auto element = DefineElement(term.symbol, simulation);
    element->atomCount = term.count;
    region.elements.push_back(std::move(element));
  }
  return RefreshComposition(region, false, userDefinedDensity);
}

CompositionTotals RefreshComposition(Region& region, bool userDefinedFractions,
                                     bool userDefinedDensity) {
  // Merge repeated symbols into their first occurrence.
  for (Element_Info* first = region.elements.front(); first; first = first->next) {
    for (Element_Info* other = first->next; other;) {
      Element_Info* following = other->next;
      // Later duplicates are unlinked and their counts folded into the first, so "SiOSi" leaves Si
      // with count 2 ahead of O.
      if (other->symbol[0] == first->symbol[0] && other->symbol[1] == first->symbol[1]) {
        // Counts are capped as the parser caps them, so that merging never overflows.
        first->atomCount = static_cast<int>(std::min<long long>(
            kLargestCount, static_cast<long long>(first->atomCount) + other->atomCount));
        region.elements.remove(other);
      }
      other = following;
    }
  }
  region.elementCount = static_cast<int>(region.elements.size());

  CompositionTotals totals;
  double zSum = 0.0;
  // Unknown elements still add their counts to the totals, though they receive no fractions.
  for (const Element_Info& e : region.elements) {
    totals.atoms += e.atomCount;
    totals.mass += e.atomCount * e.atomicWeight;
    zSum += static_cast<double>(e.z) * e.atomCount;
  }
  if (totals.atoms != 0) totals.meanZ = zSum / totals.atoms;

  // For SiO2 with A(Si) = 28.09 and A(O) = 16.00, atoms = 3 and mass = 60.09. Si then gets an
  // atomic fraction of 1/3 and a weight fraction of 28.09 / 60.09 ≈ 0.467.
  if (totals.atoms != 0 && !userDefinedFractions) {
    for (Element_Info& e : region.elements) {
      if (!Known(e)) continue;
      e.atomicFraction = e.atomCount / totals.atoms;
      e.weightFraction = e.atomCount * e.atomicWeight / totals.mass;
    }
  }
  if (!userDefinedDensity) region.density = DensityFromWeightFractions(region);
  return totals;
}

double DensityFromWeightFractions(const Region& region) {
  double sum = 0.0;
  for (const Element_Info& e : region.elements) {
    if (Known(e)) sum += e.weightFraction / e.density;
  }
  // A region whose elements are all unknown, or whose weight fractions are all zero, gets a
  // density of 0 instead of a division by zero.
  return sum == 0.0 ? 0.0 : 1.0 / sum;
}
