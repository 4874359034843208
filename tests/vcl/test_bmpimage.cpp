// Palette bitmaps in the BMP format: writing and reading back each depth with padded rows, and
// refusing files that are not bitmaps of those kinds or are cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "vcl/bmpimage.h"

using namespace vcl;

namespace {

TBitmapImage Pattern(int Width, int Height, int Bits) {
    TBitmapImage I;
    I.Width = Width;
    I.Height = Height;
    I.BitsPerPixel = Bits;
    const std::vector<TColor>& P = StandardPalette16();
    I.Palette.assign(P.begin(), P.begin() + (Bits == 1 ? 2 : 16));
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) I.Pixels.push_back(static_cast<std::uint8_t>((X * 3 + Y) % I.Palette.size()));
    return I;
}

TEST(BitmapImage, EachDepthRoundTripsWithRowsPaddedToFourBytes) {
    for (int Bits : {1, 4, 8})
        for (int Width : {1, 7, 24, 33}) {
            const TBitmapImage Image = Pattern(Width, 5, Bits);
            const std::vector<std::uint8_t> File = WriteBitmap(Image);
            const TBitmapImage Read = ReadBitmap(File);
            EXPECT_EQ(Read.Width, Width);
            EXPECT_EQ(Read.Height, 5);
            EXPECT_EQ(Read.BitsPerPixel, Bits);
            EXPECT_EQ(Read.Palette, Image.Palette);
            EXPECT_EQ(Read.Pixels, Image.Pixels) << Bits << " bits, " << Width << " wide";
        }
}

TEST(BitmapImage, ATopDownFileIsReadTopRowFirst) {
    const TBitmapImage Image = Pattern(4, 3, 8);
    std::vector<std::uint8_t> File = WriteBitmap(Image);
    // Negate the height and reverse the rows: the same picture stored from the top.
    const std::int32_t Height = -3;
    std::memcpy(&File[22], &Height, 4);
    const std::size_t At = File.size() - 3 * 4;
    for (int R = 0; R < 3; ++R)
        std::copy(Image.Pixels.begin() + R * 4, Image.Pixels.begin() + R * 4 + 4, File.begin() + static_cast<std::ptrdiff_t>(At + R * 4));
    EXPECT_EQ(ReadBitmap(File).Pixels, Image.Pixels);
}

TEST(BitmapImage, WhatIsNoPaletteBitmapIsRefused) {
    const std::vector<std::uint8_t> Good = WriteBitmap(Pattern(24, 24, 4));
    std::vector<std::vector<std::uint8_t>> Bad{{}, {'B', 'M'}, std::vector<std::uint8_t>(Good.begin(), Good.end() - 1)};
    auto Depth24 = Good;
    Depth24[28] = 24;
    auto Compressed = Good;
    Compressed[30] = 2;
    auto Huge = Good;
    Huge[21] = 0x7F;  // a width of about two billion
    for (const auto& File : {Depth24, Compressed, Huge}) Bad.push_back(File);
    for (std::size_t I = 0; I < Bad.size(); ++I) EXPECT_THROW(ReadBitmap(Bad[I]), EInvalidGraphic) << "case " << I;
}

}  // namespace
