// Palette bitmaps in the BMP file format: reading one into pixels and colours, and writing one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vcl/graphics.h"

namespace vcl {

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A picture whose pixels are indexes into its palette; row 0 is the top row.
struct TBitmapImage {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;  // 1, 4 or 8
    std::vector<TColor> Palette;
    std::vector<std::uint8_t> Pixels;  // Width * Height indexes, row by row from the top

    std::uint8_t Index(int X, int Y) const { return Pixels[static_cast<std::size_t>(Y * Width + X)]; }
    TColor Pixel(int X, int Y) const { return Palette[Index(X, Y)]; }
};

// The standard 16-colour palette, by index: black, maroon, green, olive, navy, purple, teal,
// silver, gray, red, lime, yellow, blue, fuchsia, aqua, white.
const std::vector<TColor>& StandardPalette16();

// Reads an uncompressed 1, 4 or 8 bits-per-pixel BMP file (bottom-up or top-down); anything
// else, or a file cut short, raises EInvalidGraphic.
TBitmapImage ReadBitmap(std::span<const std::uint8_t> Data);
// Writes the image as a bottom-up BMP file of its depth.
std::vector<std::uint8_t> WriteBitmap(const TBitmapImage& Image);

}  // namespace vcl
