#pragma once

#include <string>

// What the program says about itself: its version, when and with what it was built, and the
// texts of its About box and window titles.

/// 2.5.1.0 as major × 1000000 + minor × 10000 + patch × 100 + build.
inline constexpr int kProgramVersion = 2050100;
/// The main window's title, and the start of every title that names the document.
inline constexpr const char* kProgramTitle = "Quorel v2.51";
/// The application's name (the caption of the toolkit's own message boxes).
inline constexpr const char* kApplicationTitle = "rozudorod2";
inline constexpr const char* kAboutCaption = "About winquorel";
inline constexpr const char* kAboutProgramLine = "Quorel v2.51 (2.5.1.0)";
inline constexpr const char* kAboutReleaseMonth = "July, 2017";

/// "Jul-17-2017_16:39:52" from the compiler's date ("Jul 17 2017") and time ("16:39:52"):
/// every blank of the date becomes "-", then "_" and the time.
std::string BuildStamp(const char* date = __DATE__, const char* time = __TIME__);

/// The compiler's feature macros of this build, each as "NAME:value" or "NAME" followed by a
/// tab.
std::string CompilerDescription();
