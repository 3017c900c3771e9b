/*
 * Holds one region's composition while the editor is open. The elements are edited in place in the
 * region, while the name, formula, density, both user-defined flags and the totals stay here until
 * Apply copies them into the region. A formula goes through SetFormula, which rebuilds the
 * elements and calls Refresh. A typed fraction goes through EditWeight or EditAtomic, which derive
 * the other kind of fraction and the density. Problem decides whether the editor may close, and
 * the library methods look up or append named records.
 */
#include "dialogs/CompositionEditing.h"

#include <cctype>
#include <fstream>

#include "models/Element.h"
#include "simulation/record/Region.h"
#include "simulation/record/simul.h"

namespace {

bool HasWhiteSpace(const std::string& text) {
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

CompositionEditing::CompositionEditing(Region& region, const Simulation& simulation)
    : region_(region), simulation_(simulation) {
  name = region.name == "Undefined" ? std::string() : region.name;
  density = region.density;
  userDefinedDensity = region.userDefinedDensity != 0;
  userDefinedFractions = region.userDefinedDistributions != 0;
  formula = FormulaFromElements();
  totals = RefreshComposition(region_, true, true);  // the totals only: the values stay
}

// Walks the list to the row-th element; a negative or too large row gives nullptr, which every
// editing method checks.
Element_Info* CompositionEditing::ElementAt(int row) {
  int index = 0;
  for (Element_Info& element : region_.elements) {
    if (index++ == row) return &element;
  }
  return nullptr;
}

// Elements Si (count 1) and O (count 2) give "SiO2", or "SiO" once the fractions are typed; the
// result is cut to 50 characters.
std::string CompositionEditing::FormulaFromElements() const {
  std::string text;
  for (const Element_Info& element : region_.elements) {
    text += element.symbol.data();
    if (element.atomCount > 1 && !userDefinedFractions) text += std::to_string(element.atomCount);
  }
  return text.substr(0, kLongestFormula);
}

// The density is derived from the weight fractions unless the user typed it, and the region's
// density is always set from the editor's.
void CompositionEditing::Refresh() {
  totals = RefreshComposition(region_, userDefinedFractions, true);
  if (!userDefinedDensity) density = DensityFromWeightFractions(region_);
  region_.density = density;
}

void CompositionEditing::SetFormula(const std::string& text) {
  formula = text.substr(0, kLongestFormula);
  userDefinedFractions = false;
  // Clearing first means a text that parses to nothing leaves an empty list, which Problem lets
  // through.
  region_.elements.clear();
  for (const FormulaTerm& term : ParseFormula(formula)) {
    auto element = DefineElement(term.symbol, simulation_);
    element->atomCount = term.count;
    region_.elements.push_back(std::move(element));
  }
  Refresh();
}

void CompositionEditing::TypeDensity(double value) {
  userDefinedDensity = true;
  density = value;
  region_.density = value;
}

void CompositionEditing::SetUserDefinedDensity(bool on) {
  userDefinedDensity = on;
  if (!on) {
    density = DensityFromWeightFractions(region_);
    region_.density = density;
  }
}

// Only the change from on to off reparses the stored formula, dropping typed fractions; switching
// on keeps the current ones.
void CompositionEditing::SetUserDefinedFractions(bool on) {
  const bool wasOn = userDefinedFractions;
  userDefinedFractions = on;
  if (wasOn && !on) SetFormula(formula);
}

// Atomic fraction = (w/A) / Σ(w/A); elements with zero atomic weight add nothing to the sum and
// get 0. Weights 0.5 and 0.5 with A = 1 and 3 give a sum of 0.667 and atomic fractions 0.75 and
// 0.25.
void CompositionEditing::AtomicFromWeights() {
  double sum = 0.0;
  for (const Element_Info& e : region_.elements) {
    if (e.atomicWeight != 0.0) sum += e.weightFraction / e.atomicWeight;
  }
  for (Element_Info& e : region_.elements) {
    e.atomicFraction =
        e.atomicWeight != 0.0 && sum != 0.0 ? e.weightFraction / e.atomicWeight / sum : 0.0;
  }
}

// The inverse, w = A·x / Σ(A·x): atomic fractions 0.75 and 0.25 with A = 1 and 3 sum to 1.5 and
// give weights 0.5 and 0.5.
void CompositionEditing::WeightsFromAtomic() {
  double sum = 0.0;
  for (const Element_Info& e : region_.elements) sum += e.atomicWeight * e.atomicFraction;
  for (Element_Info& e : region_.elements) {
    e.weightFraction =
        e.atomicWeight != 0.0 && sum != 0.0 ? e.atomicWeight * e.atomicFraction / sum : 0.0;
  }
}

void CompositionEditing::EditWeight(int row, double value) {
  Element_Info* element = ElementAt(row);
  if (element == nullptr) return;
  userDefinedFractions = true;
  element->weightFraction = value;
  AtomicFromWeights();
  density = DensityFromWeightFractions(region_);
  region_.density = density;
  lastEditedColumn = WeightColumn;
}

void CompositionEditing::EditAtomic(int row, double value) {
  Element_Info* element = ElementAt(row);
  if (element == nullptr) return;
  userDefinedFractions = true;
  element->atomicFraction = value;
  WeightsFromAtomic();
  density = DensityFromWeightFractions(region_);
  region_.density = density;
  lastEditedColumn = AtomicColumn;
}

void CompositionEditing::AutoComplete(int row) {
  Element_Info* target = ElementAt(row);
  if (target == nullptr) return;
  double weights = 0.0, atoms = 0.0;
  for (const Element_Info& e : region_.elements) {
    if (&e == target) continue;
    weights += e.weightFraction;
    atoms += e.atomicFraction;
  }
  // If the other rows' weights sum to 0.7, this row gets 0.3. The column edited last then
  // overrides the other kind, and with no column edited yet both kinds stay as 1 minus the others.
  target->weightFraction = 1.0 - weights;
  target->atomicFraction = 1.0 - atoms;
  if (lastEditedColumn == WeightColumn) AtomicFromWeights();
  if (lastEditedColumn == AtomicColumn) WeightsFromAtomic();
  density = DensityFromWeightFractions(region_);
  region_.density = density;
}

std::optional<std::string> CompositionEditing::Problem() const {
  if (region_.elements.empty()) return std::nullopt;
  double weights = 0.0, atoms = 0.0;
  bool unknown = false;
  for (const Element_Info& e : region_.elements) {
    weights += e.weightFraction;
    atoms += e.atomicFraction;
    unknown = unknown || e.density == -1.0;
  }
  // Only the first failing check is reported, and sums must lie strictly between 0.999 and 1.001;
  // an element with density −1 counts as unknown.
  if (weights >= 1.001 || weights <= 0.999) return "Weight Fraction doen't sum to 1.";
  if (atoms >= 1.001 || atoms <= 0.999) return "Atomic Fraction doen't sum to 1.";
  if (unknown) return "Invalid Elements Found!";
  return std::nullopt;
}

std::optional<LibraryComposition> CompositionEditing::FindInLibrary(
    const std::filesystem::path& library) const {
  if (name.empty()) return std::nullopt;
  std::ifstream in(library);
  if (!in) return std::nullopt;
  return FindLibraryComposition(in, name);
}

void CompositionEditing::TakeFromLibrary(const LibraryComposition& record) {
  region_.elements.clear();
  formula = record.formula.substr(0, kLongestFormula);
  for (const LibraryElement& item : record.elements) {
    auto element = DefineElement(item.symbol, simulation_);
    element->atomCount = 1;
    element->weightFraction = item.weightFraction;
    element->atomicFraction = item.atomicFraction;
    region_.elements.push_back(std::move(element));
  }
  // Both flags are set before Refresh, so it keeps the record's fractions and does not replace the
  // record's density with a derived one.
  userDefinedFractions = true;
  userDefinedDensity = true;
  density = record.density;
  Refresh();
}

std::optional<std::string> CompositionEditing::AddToLibrary(
    const std::filesystem::path& library) const {
  // The library is read back word by word: a record whose name or formula is empty or holds
  // white space could never be found again and would make the records after it unreadable.
  if (name.empty()) return "Give the composition a name before adding it to the library.";
  if (HasWhiteSpace(name))
    return "A name in the library cannot hold spaces or tabs (\"" + name + "\").";
  if (formula.empty() || HasWhiteSpace(formula))
    return "A formula in the library must be one word without spaces (\"" + formula + "\").";
  if (FindInLibrary(library)) return "Composition Already Exists.";
  LibraryComposition record{name, formula, density, {}};
  for (const Element_Info& e : region_.elements)
    record.elements.push_back({e.symbol.data(), e.weightFraction, e.atomicFraction});
  std::string error;
  if (!AddLibraryComposition(library, record, &error)) return error;
  return std::nullopt;
}

void CompositionEditing::Apply() {
  region_.userDefinedDensity = userDefinedDensity ? 1 : 0;
  region_.userDefinedDistributions = userDefinedFractions ? 1 : 0;
  region_.density = density;
  // The mean atomic number comes from totals as last computed by the constructor or Refresh.
  region_.compositionValue = totals.meanZ;
  region_.name = name.empty() ? formula : name;
  region_.elementCount = static_cast<int>(region_.elements.size());
}
