#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Registration of the program's two file types with the desktop, for the current user: settings
// files (.sim) and files with results (.quo) open with the program. On a freedesktop system the
// registration is a shared-mime-info package naming the two types, their icons, and a desktop
// entry for the program that opens them.

inline constexpr const char* kSimulationMimeType = "application/x-rozudorod-simulation";
inline constexpr const char* kResultsMimeType = "application/x-rozudorod-simulation-data";

/// One file to write: its path below the user's data folder and its content.
struct RegistrationFile {
  std::string relativePath;
  std::string content;
};

/// The files of the registration for a program at `programPath` (written into the desktop
/// entry without quotes, as the system's "%f" needs it) whose icons are in `iconFolder`.
std::vector<RegistrationFile> FileTypeRegistration(const std::string& programPath,
                                                   const std::string& iconFolder);

/// The user's data folder: $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is set.
std::filesystem::path UserDataFolder();

/// Writes the registration below `dataFolder`, each file only when its content differs
/// (idempotent: a second start writes nothing). Returns the number of files written; failures
/// are skipped (a program that cannot register itself still starts).
int RegisterFileTypes(const std::filesystem::path& dataFolder, const std::string& programPath,
                      const std::string& iconFolder);
