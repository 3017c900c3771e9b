#pragma once

#include <optional>
#include <string>
#include <vector>

#include "simulation/record/SettingsBlocks.h"

// The settings dialogs' checks and corrections without a window: what a box may hold, the
// corrections applied to the beam settings after OK, the limit boxes of the distributions
// ("auto" for a limit left to the run) and their verification.

/// A whole number in [minimum, maximum]: nothing, or the toolkit's message ("Enter an
/// integer." / "Enter an integer between 25 and 1000000000.").
std::optional<std::string> CheckInteger(const std::string& text, long long minimum,
                                        long long maximum, long long& value);
/// A number in [minimum, maximum] ("Enter a number." / "Enter a number between … and …").
std::optional<std::string> CheckNumber(const std::string& text, double minimum, double maximum,
                                       double& value);

/// After OK of the microscope dialog: the scan end not before its start, a step of 0 or less
/// made 100, the last energy not below the first.
void ApplyMicroscopeCorrections(MicroscopeSettings& microscope);

/// "auto" for an unset limit, else the number.
std::string LimitText(double limit);
/// The limit a box's text gives: "auto" (or an empty box) unset, else its number.
double ParseLimit(const std::string& text);

/// A row's limits after verification, with the messages shown on the way.
struct LimitCheck {
  double minimum = UNSET_LIMIT;
  double maximum = UNSET_LIMIT;
  std::vector<std::string> messages;
};
/// A logarithmic limit ≤ 0 becomes 1.0; a maximum not above the minimum resets the minimum
/// (1.0 on a logarithmic row, else 0).
LimitCheck VerifyLimits(double minimum, double maximum, bool logarithmic);

/// Which limit boxes of a row are enabled: both with the "Fixed" range model; otherwise only
/// the minimum, and only on a logarithmic row.
struct LimitEnabling {
  bool minimum = false;
  bool maximum = false;
};
LimitEnabling EnabledLimits(int maxRangeModel, bool logarithmic);
