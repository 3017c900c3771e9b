#pragma once

#include <filesystem>

/// Folder that holds the run-time data ("INT", "Settings", the composition library): the folder
/// of the running executable unless SetProgramDirectory chose another.
std::filesystem::path ProgramDirectory();

/// Points ProgramDirectory at another folder (tests, or a runner using an installed data tree);
/// an empty path returns to the executable's folder.
void SetProgramDirectory(const std::filesystem::path& folder);
