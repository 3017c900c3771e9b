#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

/// Record version written by Simulation::Write.
inline constexpr std::int32_t SIMULATION_FILE_VERSION = 2050100;
/// Header text of every record (stored with one terminating 0 byte, 26 bytes in all).
inline constexpr const char* SIMULATION_FILE_HEADER = "RozUdorod Simulation File";

/// Shows a message to the user: text and caption.
using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;

/// Writes a 16-byte tag: "*", the name, '%' up to 15 characters and a 0 byte.
void WriteTag(std::ostream& out, const std::string& name);
/// Searches forward for a 16-byte tag (the name padded with '%' to 15 characters and a 0 byte);
/// true with the stream right after it, false at the end of the stream.
bool FindTag(std::istream& in, const std::string& name);
