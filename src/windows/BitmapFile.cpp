/*
 * Builds an uncompressed 24-bit bitmap in memory: a 54-byte header of little-endian fields, then
 * the pixel rows, bottom row first. EncodeBitmap24 sizes the string once and zero-fills it. It
 * writes the header fields through Put16 and Put32, then fills each row from the caller's pixel
 * callback, leaving each row's padding as zeros.
 */
#include "windows/BitmapFile.h"

#include <limits>

namespace {

// Writes the low byte first (little-endian) into a string already long enough for both bytes;
// Put32 splits its value into two such halves.
void Put16(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::size_t at, std::uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

}  // namespace

std::uint32_t BitmapRowSize(int width) {
  // Three bytes per pixel, rounded up to a multiple of 4: width 5 gives 15 + 3 = 18, and masking
  // the low two bits gives 20.
  return (3u * static_cast<std::uint32_t>(width) + 3u) & ~3u;
}

std::string EncodeBitmap24(int width, int height,
                           const std::function<std::uint32_t(int x, int y)>& pixel) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return {};
  const std::uint64_t row = BitmapRowSize(width);
  const std::uint64_t imageSize = row * static_cast<std::uint64_t>(height);
  // The 65535 limits keep row × height far inside 64 bits, so this sum cannot wrap before it is
  // compared.
  if (54 + imageSize > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return {};
  std::string out(54 + imageSize, '\0');
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(54 + imageSize));
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<std::uint32_t>(width));
  Put32(out, 22, static_cast<std::uint32_t>(height));
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 34, static_cast<std::uint32_t>(imageSize));
  std::size_t at = 54;
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t rowStart = at;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = pixel(x, y);
      out[at++] = static_cast<char>(rgb & 0xFF);
      out[at++] = static_cast<char>((rgb >> 8) & 0xFF);
      out[at++] = static_cast<char>((rgb >> 16) & 0xFF);
    }
    // Jumping to rowStart + row steps over the padding, which keeps the zeros the string was
    // filled with.
    at = rowStart + row;
  }
  return out;
}
