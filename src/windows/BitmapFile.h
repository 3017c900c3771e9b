#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The picture file of "Export Display": an uncompressed 24-bit Windows bitmap, rows from the
// bottom up, each pixel blue, green, red, each row padded with zeros to a multiple of 4 bytes.

/// Bytes of one row of a bitmap `width` pixels wide.
std::uint32_t BitmapRowSize(int width);

/// The whole file of a `width` × `height` picture; `pixel(x, y)` gives 0x00RRGGBB with y = 0 the
/// top row. An empty string when the size is not positive or the file would exceed 2 GiB.
std::string EncodeBitmap24(int width, int height,
                           const std::function<std::uint32_t(int x, int y)>& pixel);
