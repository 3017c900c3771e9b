#pragma once

#include <cstddef>
#include <string>

#include <boost/log/attributes/named_scope.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>

// The program's global logger: a thread-safe severity logger, set up on its first use with the
// journal ("rozudorod_logging_debug.log", info and above, truncated at each start) and the
// error log ("rozudorod_logging_error-%N.log", errors only, appended, split at 10 MiB), both
// in the current folder.
BOOST_LOG_GLOBAL_LOGGER(
    logger, boost::log::sources::severity_logger_mt<boost::log::trivial::severity_level>)

namespace quorel::logging {

/// Default stem of the two log files: "<stem>_debug.log" and "<stem>_error-%N.log".
inline constexpr const char* kDefaultLogStem = "rozudorod_logging";

/// Changes the stem of the log file names; takes effect only before the first log statement.
/// The headless runner gives each process its own stem so that runs side by side in one
/// folder never share a log file.
void SetLogFileStem(const std::string& stem);
/// Size at which the error log moves on to its next numbered file (bytes).
inline constexpr std::size_t kErrorRotationBytes = 10485760;

/// A function's qualified name, cut out of its compiler signature at compile time and kept in
/// static storage for the named-scope stack (which stores a pointer, not a copy).
template <std::size_t N>
struct ScopeName {
  char text[N]{};
};

constexpr bool IsOperatorCall(const char* signature, std::size_t at, std::size_t length) {
  constexpr char kOperator[] = "operator";
  if (at < 8 || at + 1 >= length || signature[at + 1] != ')') return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (signature[at - 8 + i] != kOperator[i]) return false;
  }
  return true;
}

/// "void Simulation::read(std::istream&)" → "Simulation::read": drops the return type, the
/// parameters and any qualifiers after them.
template <std::size_t N>
constexpr ScopeName<N> QualifiedName(const char (&signature)[N]) {
  const std::size_t length = N - 1;
  std::size_t end = length;
  int depth = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = signature[i];
    if (c == '<')
      ++depth;
    else if (c == '>')
      --depth;
    else if (c == '(' && depth == 0) {
      if (IsOperatorCall(signature, i, length)) {
        ++i;
        continue;
      }
      end = i;
      break;
    }
  }
  std::size_t start = 0;
  depth = 0;
  for (std::size_t i = end; i-- > 0;) {
    const char c = signature[i];
    if (c == '>')
      ++depth;
    else if (c == '<')
      --depth;
    else if (c == ' ' && depth == 0) {
      start = i + 1;
      break;
    }
  }
  while (start < end && (signature[start] == '*' || signature[start] == '&')) ++start;
  ScopeName<N> name;
  for (std::size_t i = start; i < end; ++i) name.text[i - start] = signature[i];
  return name;
}

}  // namespace quorel::logging

#define QUOREL_LOG_CONCAT_(a, b) a##b
#define QUOREL_LOG_CONCAT(a, b) QUOREL_LOG_CONCAT_(a, b)

/// The log statement: `QUOREL_LOG(info) << "text " << value;` with severity trace, debug, info,
/// warning, error or fatal. It first opens a named scope (the calling function's qualified name,
/// this file and line) that stays on the thread's scope stack until the enclosing block ends,
/// then writes the record. It declares variables, so it must stand as a statement of its own
/// block (wrap it in braces under an `if`).
#define QUOREL_LOG(severity)                                                                  \
  static constexpr auto QUOREL_LOG_CONCAT(quorelLogScopeName_, __LINE__) =                    \
      ::quorel::logging::QualifiedName(__PRETTY_FUNCTION__);                                  \
  ::boost::log::attributes::named_scope::sentry QUOREL_LOG_CONCAT(quorelLogScope_, __LINE__)( \
      QUOREL_LOG_CONCAT(quorelLogScopeName_, __LINE__).text, __FILE__, __LINE__);             \
  BOOST_LOG_SEV(::logger::get(), ::boost::log::trivial::severity)

/// A log statement under a fixed scope name, file and line (for records whose scope is part of
/// the program's log format rather than the calling function).
#define QUOREL_LOG_AT(scopeName, fileName, lineNumber, severity)                              \
  ::boost::log::attributes::named_scope::sentry QUOREL_LOG_CONCAT(quorelLogScope_, __LINE__)( \
      scopeName, fileName, lineNumber);                                                       \
  BOOST_LOG_SEV(::logger::get(), ::boost::log::trivial::severity)
