#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "models/Composition.h"
#include "models/CompositionLibrary.h"

class Region;
class Simulation;

// The composition editor's rules without a window: one region's elements edited in place from a
// formula or from typed fractions, its density derived or typed, the closing check, and the
// library of named compositions.

/// The longest formula the editor takes.
inline constexpr std::size_t kLongestFormula = 50;
inline constexpr const char* kCompositionError = "Composition Error!";
inline constexpr const char* kCompositionFound = "Composition Found!";
inline constexpr const char* kReplaceQuestion = "Do you want to replace current composition?";

enum FractionColumn : int { NoColumn = 0, WeightColumn = 2, AtomicColumn = 3 };

class CompositionEditing {
 public:
  /// Edits `region`'s elements in place; the other values are the editor's until Apply.
  CompositionEditing(Region& region, const Simulation& simulation);

  std::string name;     ///< empty for a region still "Undefined"
  std::string formula;  ///< as typed (at most 50 characters)
  double density = 0.0;
  bool userDefinedDensity = false;
  bool userDefinedFractions = false;
  CompositionTotals totals;
  int lastEditedColumn = NoColumn;

  /// The formula typed: the elements are parsed from it afresh, fractions follow the counts.
  /// A longer text is cut to 50 characters.
  void SetFormula(const std::string& text);
  /// A density typed in its box (g/cm³): from now on the user's.
  void TypeDensity(double value);
  void SetUserDefinedDensity(bool on);
  /// Clearing "User Defined Distributions" derives the fractions from the formula again.
  void SetUserDefinedFractions(bool on);
  /// A fraction typed in a row: the other kind of fraction of every element follows, and the
  /// density is derived again from the weight fractions.
  void EditWeight(int row, double value);
  void EditAtomic(int row, double value);
  /// Gives the row whatever the others leave of 1, in both kinds of fraction.
  void AutoComplete(int row);

  /// What stops the editor from closing: fractions not summing to 1 within 0.001, or an unknown
  /// element; nothing for an empty list.
  std::optional<std::string> Problem() const;

  /// The formula rebuilt from the elements (counts above 1 unless the fractions are typed).
  std::string FormulaFromElements() const;

  /// The library record of this name in the file, if there is one.
  std::optional<LibraryComposition> FindInLibrary(const std::filesystem::path& library) const;
  /// Replaces the composition by a library record (its fractions and density as the user's).
  void TakeFromLibrary(const LibraryComposition& record);
  /// Adds this composition to the library; the reason when it is refused (a name that is
  /// empty, has white space or is there already; a formula with white space) or cannot be
  /// written.
  std::optional<std::string> AddToLibrary(const std::filesystem::path& library) const;

  /// Copies the name (the formula when empty), density, flags and mean atomic number back into
  /// the region.
  void Apply();

  Region& Edited() { return region_; }
  Element_Info* ElementAt(int row);

 private:
  void Refresh();
  void WeightsFromAtomic();
  void AtomicFromWeights();

  Region& region_;
  const Simulation& simulation_;
};
