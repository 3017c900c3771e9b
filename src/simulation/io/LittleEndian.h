#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Decoding of little-endian IEEE 754 values from raw file bytes, whatever the host's order.

inline std::uint64_t LoadU64LE(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

inline std::uint32_t LoadU32LE(const unsigned char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

inline double LoadDoubleLE(const unsigned char* bytes) {
  return std::bit_cast<double>(LoadU64LE(bytes));
}

inline float LoadFloatLE(const unsigned char* bytes) {
  return std::bit_cast<float>(LoadU32LE(bytes));
}
