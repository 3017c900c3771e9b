/*
 * Produces the build's text stamps. BuildStamp joins a date and a time, with the date's blanks
 * turned into dashes. CompilerDescription concatenates the predefined macros this compiler and
 * target expose into tab-separated entries, one per defined macro tested below.
 */
#include "windows/BuildInfo.h"

#include <string>

// Two levels are needed so that a macro argument is expanded before # turns it into text; a single
// level would give the macro's own name.
#define QUOREL_STRINGIFY_(x) #x
#define QUOREL_STRINGIFY(x) QUOREL_STRINGIFY_(x)

std::string BuildStamp(const char* date, const char* time) {
  std::string stamp = date;
  for (char& c : stamp) {
    if (c == ' ') c = '-';
  }
  return stamp + "_" + time;
}

std::string CompilerDescription() {
  std::string text;
  // value appends NAME:value and flag only NAME; both end the entry with a tab, so the text ends
  // with one too.
  const auto value = [&](const char* name, const std::string& v) {
    text += name;
    text += ':';
    text += v;
    text += '\t';
  };
  const auto flag = [&](const char* name) {
    text += name;
    text += '\t';
  };
#if defined(__clang__)
  // Clang also defines __GNUC__, so it is tested first, and only one compiler's entries appear.
  value("__clang_version__", __clang_version__);
#elif defined(__GNUC__)
  value("__GNUC__", QUOREL_STRINGIFY(__GNUC__));
  value("__GNUC_MINOR__", QUOREL_STRINGIFY(__GNUC_MINOR__));
  value("__GNUC_PATCHLEVEL__", QUOREL_STRINGIFY(__GNUC_PATCHLEVEL__));
#endif
  value("__cplusplus", QUOREL_STRINGIFY(__cplusplus));
#if defined(__GXX_RTTI)
  flag("__GXX_RTTI");
#endif
#if defined(__EXCEPTIONS)
  flag("__EXCEPTIONS");
#endif
#if defined(NDEBUG)
  flag("NDEBUG");
#endif
#if defined(__OPTIMIZE__)
  flag("__OPTIMIZE__");
#endif
  value("__SIZEOF_INT__", QUOREL_STRINGIFY(__SIZEOF_INT__));
  value("__SIZEOF_POINTER__", QUOREL_STRINGIFY(__SIZEOF_POINTER__));
#if defined(__x86_64__)
  flag("__x86_64__");
#elif defined(__aarch64__)
  flag("__aarch64__");
#endif
#if defined(__AVX2__)
  flag("__AVX2__");
#endif
#if defined(__linux__)
  flag("__linux__");
#endif
#if defined(_REENTRANT)
  flag("_REENTRANT");
#endif
  return text;
}
