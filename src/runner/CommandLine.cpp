/*
 * Shared helpers for the runner's commands: a wrapper that turns exceptions into exit codes with a
 * message on standard error, parsers for colon-separated option values, and CLI11 validators whose
 * messages name the accepted range. All number parsing goes through ReadNumber, so every option
 * rejects trailing text, infinities and NaN in the same way.
 */
#include "runner/CommandLine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <stdexcept>

#include <CLI/CLI.hpp>

namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The number in `text`, or NaN when it is not one (or has anything after it).
double ReadNumber(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Infinities and "nan", which strtod accepts, are refused too; strtod still skips leading
  // whitespace.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) return std::nan("");
  return value;
}

}  // namespace

int Guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::invalid_argument& error) {
    Complain(error.what());
    return kExitBadOption;
  } catch (const std::exception& error) {
    Complain(error.what());
    return kExitBadFile;
  }
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "rozudorod-run: %s\n", text.c_str());
}

std::array<double, 3> ParseTriple(const std::string& option, const std::string& text) {
  std::array<double, 3> values{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t colon = text.find(':', start);
    // The first two numbers must each be followed by a colon and the third must not be: "0:100:10"
    // passes, while "0:100" and "0:100:10:5" throw.
    if ((i < 2) != (colon != std::string::npos)) break;
    values[i] = ReadNumber(text.substr(start, colon == std::string::npos ? colon : colon - start));
    if (std::isnan(values[i])) break;
    if (i == 2) return values;
    start = colon + 1;
  }
  throw std::invalid_argument(option + " takes FROM:TO:STEP (three numbers), not \"" + text + "\"");
}

std::pair<double, double> ParseDiffusion(const std::string& text) {
  const std::size_t colon = text.find(':');
  const double length = ReadNumber(text.substr(0, colon));
  // Without a colon the whole text is the length and the factor is −1; a NaN from either part
  // fails the range test, so "200:" throws.
  const double factor = colon == std::string::npos ? -1.0 : ReadNumber(text.substr(colon + 1));
  if (!(length > 0 && length <= 1e9) || !(factor >= -1.0 && factor <= 1.0)) {
    throw std::invalid_argument(
        "--diffusion takes LENGTH_NM[:SURFACE_FACTOR], a length above 0 nm and a factor from -1 "
        "to 1, not \"" +
        text + "\"");
  }
  return {length, factor};
}

CLI::Validator Within(double low, double high, bool openLow, bool openHigh) {
  // The wording follows the open ends: Within(0, 1, true) reads "above 0 and up to 1" with the
  // interval "(0, 1]".
  const std::string range = (openLow ? "above " : "from ") + Number(low) +
                            (openHigh  ? " and below "
                             : openLow ? " and up to "
                                       : " to ") +
                            Number(high);
  const std::string interval =
      (openLow ? "(" : "[") + Number(low) + ", " + Number(high) + (openHigh ? ")" : "]");
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const double value = ReadNumber(text);
        const bool inside = !std::isnan(value) && (openLow ? value > low : value >= low) &&
                            (openHigh ? value < high : value <= high);
        return inside ? std::string() : "needs a number " + range + ", not \"" + text + "\"";
      },
      interval);
}

CLI::Validator WholeWithin(double low, double high) {
  const std::string range = "from " + Number(low) + " to " + Number(high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const double value = ReadNumber(text);
        const bool inside =
            !std::isnan(value) && value >= low && value <= high && value == std::floor(value);
        return inside ? std::string() : "needs a whole number " + range + ", not \"" + text + "\"";
      },
      "whole, [" + Number(low) + ", " + Number(high) + "]");
}

std::string VersionText() {
  // The compiler name comes from whichever branch the preprocessor keeps.
  return std::string("rozudorod-run (Quorel) ") + QUOREL_VERSION_TEXT + ", built " + __DATE__ +
         " with " +
#if defined(__clang__)
         "clang " + __clang_version__;
#elif defined(__GNUC__)
         "GCC " + __VERSION__;
#else
         "an unknown compiler";
#endif
}
