#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

// What the runner's commands share: how a command joins the command line, how its failures
// become exit codes, and the checks of numbers and ranges that give the user one kind of message.

/// One command of the runner: its part of the command line and what runs it once parsed.
struct RunnerCommand {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

/// Exit codes: 0 done, 1 a file that cannot be read or written or an invalid sample, 2 a bad
/// option, 130 and 143 a run interrupted by SIGINT or SIGTERM (a backup was written).
inline constexpr int kExitBadFile = 1;
inline constexpr int kExitBadOption = 2;

/// Runs a command's body: std::invalid_argument (a bad option or value) gives exit code 2, any
/// other exception 1, each with its message on standard error.
int Guarded(const std::function<int()>& body);

/// Prints "rozudorod-run: TEXT" on standard error.
void Complain(const std::string& text);

/// "FROM:TO:STEP" of `option` as three numbers; throws std::invalid_argument naming the option
/// and the form.
std::array<double, 3> ParseTriple(const std::string& option, const std::string& text);
/// "--diffusion LENGTH_NM[:SURFACE_FACTOR]": the carrier diffusion length (above 0 nm) and the
/// surface factor (−1 … 1, default −1); throws std::invalid_argument for anything else.
std::pair<double, double> ParseDiffusion(const std::string& text);

/// A check that a number lies between `low` and `high` (each bound included unless `openLow` or
/// `openHigh`), whose message names the accepted range.
CLI::Validator Within(double low, double high, bool openLow = false, bool openHigh = false);

/// A check that a number is a whole number from `low` to `high`.
CLI::Validator WholeWithin(double low, double high);

/// The version line of `--version`: program, release and build.
std::string VersionText();
