/*
 * Parses and range-checks the text of a settings box, writing the value only when it passes and
 * otherwise returning the message to show. Also corrects the microscope block after OK, converts
 * distribution limits between box text and values (UNSET_LIMIT shown as "auto"), verifies a row's
 * limits, and picks which limit boxes are enabled.
 */
#include "dialogs/SettingsRules.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Strips spaces and tabs at both ends, and an all-blank text gives "": for "  12 " begin is 2 and
// the last kept index is 3, so "12".
std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Uses printf's %g, so 1e9 shows as "1e+09" and 0.5 as "0.5".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::optional<std::string> CheckInteger(const std::string& text, long long minimum,
                                        long long maximum, long long& value) {
  const std::string word = Trimmed(text);
  char* end = nullptr;
  errno = 0;
  // An empty word, trailing characters ("12a") and an out-of-range result (errno set) all give the
  // same message; `value` stays untouched on any failure.
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  if (word.empty() || end != word.c_str() + word.size() || errno != 0)
    return std::string("Enter an integer.");
  if (parsed < minimum || parsed > maximum) {
    return "Enter an integer between " + std::to_string(minimum) + " and " +
           std::to_string(maximum) + ".";
  }
  value = parsed;
  return std::nullopt;
}

std::optional<std::string> CheckNumber(const std::string& text, double minimum, double maximum,
                                       double& value) {
  const std::string word = Trimmed(text);
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(word.c_str(), &end);
  // "inf" and "nan" parse fully but fail std::isfinite, so they are rejected like text.
  if (word.empty() || end != word.c_str() + word.size() || errno != 0 || !std::isfinite(parsed))
    return std::string("Enter a number.");
  if (parsed < minimum || parsed > maximum)
    return "Enter a number between " + Number(minimum) + " and " + Number(maximum) + ".";
  value = parsed;
  return std::nullopt;
}

// With scanFrom 500 and scanTo 200, scanTo becomes 500; a step of 0 or below becomes 100.
void ApplyMicroscopeCorrections(MicroscopeSettings& m) {
  if (m.scanFrom > m.scanTo) m.scanTo = m.scanFrom;
  if (m.scanStep <= 0) m.scanStep = 100;
  if (m.startEnergy > m.endEnergy) m.endEnergy = m.startEnergy;
  if (m.energyStep <= 0) m.energyStep = 100;
}

std::string LimitText(double limit) {
  return limit == UNSET_LIMIT ? "auto" : Number(limit);
}

double ParseLimit(const std::string& text) {
  // Keeps at most 49 characters, and only a text with no leading number is unset, so "12abc" gives
  // 12.
  const std::string word = Trimmed(text).substr(0, 49);
  if (word.empty() || word == "auto") return UNSET_LIMIT;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  return end == word.c_str() || !std::isfinite(value) ? UNSET_LIMIT : value;
}

// The logarithmic corrections come first, so the Min >= Max test sees the corrected values; each
// correction adds one message. On a linear row with 10 and 5 the minimum becomes 0 and "Error :
// Min >= Max" is returned.
LimitCheck VerifyLimits(double minimum, double maximum, bool logarithmic) {
  LimitCheck check{minimum, maximum, {}};
  constexpr const char* kLogarithmic = "Error : Logarithmic Scale\nValue cannot be <= zero.";
  if (logarithmic && check.minimum <= 0 && check.minimum != UNSET_LIMIT) {
    check.messages.push_back(kLogarithmic);
    check.minimum = 1.0;
  }
  if (logarithmic && check.maximum <= 0 && check.maximum != UNSET_LIMIT) {
    check.messages.push_back(kLogarithmic);
    check.maximum = 1.0;
  }
  if (check.minimum != UNSET_LIMIT && check.maximum != UNSET_LIMIT &&
      check.maximum <= check.minimum) {
    check.messages.push_back("Error : Min >= Max");
    check.minimum = logarithmic ? 1.0 : 0.0;
  }
  return check;
}

LimitEnabling EnabledLimits(int maxRangeModel, bool logarithmic) {
  // Range model 3 enables both boxes; any other model enables only the minimum, and only on a
  // logarithmic row.
  if (maxRangeModel == 3) return {true, true};
  return {logarithmic, false};
}
