// Reading and writing palette bitmaps in the BMP file format.
#include "vcl/bmpimage.h"

#include <cstring>

namespace vcl {

namespace {
constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;

// Builds the number from the highest byte down, so each shift makes room for the next lower one:
// the bytes 28 01 give 0x0128. The range check on each call is what turns a file cut short in its
// headers or palette into EInvalidGraphic.
std::uint32_t Le(std::span<const std::uint8_t> D, std::size_t At, int Bytes) {
    if (At + static_cast<std::size_t>(Bytes) > D.size()) throw EInvalidGraphic("Bitmap image is not valid");
    std::uint32_t V = 0;
    for (int I = Bytes - 1; I >= 0; --I) V = V << 8 | D[At + static_cast<std::size_t>(I)];
    return V;
}

// The inverse of Le: appends the low Bytes bytes of V, lowest first, and drops the rest.
void PutLe(std::vector<std::uint8_t>& D, std::uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) D.push_back(static_cast<std::uint8_t>(V >> (8 * I)));
}

// Each row of the file is padded to a multiple of 4 bytes: 10 pixels of 4 bits are 40 bits, and
// (40 + 31) / 32 * 4 gives 8 bytes.
std::size_t RowBytes(int Width, int Bits) { return (static_cast<std::size_t>(Width) * static_cast<std::size_t>(Bits) + 31) / 32 * 4; }
}  // namespace

const std::vector<TColor>& StandardPalette16() {
    static const std::vector<TColor> P{clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clSilver,
                                       clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
    return P;
}

// Checks the header fields before any storage is sized from them, then unpacks the pixels to one
// palette index per byte, top row first whatever the row order of the file.
TBitmapImage ReadBitmap(std::span<const std::uint8_t> D) {
    if (D.size() < 2 || D[0] != 'B' || D[1] != 'M') throw EInvalidGraphic("Bitmap image is not valid");
    const std::uint32_t PixelsAt = Le(D, 10, 4);
    const std::uint32_t HeaderSize = Le(D, 14, 4);
    const auto Width = static_cast<std::int32_t>(Le(D, 18, 4));
    const auto RawHeight = static_cast<std::int32_t>(Le(D, 22, 4));
    const int Bits = static_cast<int>(Le(D, 28, 2));
    const std::uint32_t Compression = Le(D, 30, 4);
    std::uint32_t Colours = Le(D, 46, 4);
    constexpr std::int32_t MaxSide = 1 << 14;
    // The limit on the sides also keeps later arithmetic in range: RawHeight can be negated, and Y
    // * Width + X stays below 2^28.
    if (HeaderSize < InfoHeaderSize || Compression != 0 || (Bits != 1 && Bits != 4 && Bits != 8) || Width <= 0 ||
        Width > MaxSide || RawHeight == 0 || RawHeight > MaxSide || RawHeight < -MaxSide)
        throw EInvalidGraphic("Bitmap image is not valid");
    // A count of 0 stands for the full palette, 16 entries at 4 bits; a larger count is cut to
    // that size.
    if (Colours == 0 || Colours > (1u << Bits)) Colours = 1u << Bits;
    TBitmapImage Image;
    Image.Width = Width;
    Image.Height = RawHeight < 0 ? -RawHeight : RawHeight;
    Image.BitsPerPixel = Bits;
    // The palette starts after the header's declared size, which may be more than 40 bytes.
    const std::size_t PaletteAt = FileHeaderSize + HeaderSize;
    for (std::uint32_t I = 0; I < Colours; ++I) {
        const std::uint32_t Bgr = Le(D, PaletteAt + 4 * I, 4);
        Image.Palette.push_back(RGB(static_cast<int>(Bgr >> 16 & 0xFF), static_cast<int>(Bgr >> 8 & 0xFF),
                                    static_cast<int>(Bgr & 0xFF)));
    }
    const std::size_t Stride = RowBytes(Image.Width, Bits);
    // Covers all rows at once; the loop below reads through a bare pointer and relies on it.
    if (PixelsAt + Stride * static_cast<std::size_t>(Image.Height) > D.size())
        throw EInvalidGraphic("Bitmap image is not valid");
    Image.Pixels.resize(static_cast<std::size_t>(Image.Width) * static_cast<std::size_t>(Image.Height));
    const int PerByte = 8 / Bits;
    for (int Y = 0; Y < Image.Height; ++Y) {
        // A positive height means the bottom row comes first: with 3 rows, Y = 0 reads file row 2.
        const int FileRow = RawHeight < 0 ? Y : Image.Height - 1 - Y;
        const std::uint8_t* Row = D.data() + PixelsAt + Stride * static_cast<std::size_t>(FileRow);
        for (int X = 0; X < Image.Width; ++X) {
            // The leftmost pixel sits in the highest bits: at 4 bits, X = 0 shifts by 4 and X = 1
            // by 0.
            const int Shift = 8 - Bits * (X % PerByte + 1);
            std::uint8_t I = static_cast<std::uint8_t>(Row[X / PerByte] >> Shift & ((1 << Bits) - 1));
            // The palette may hold fewer than 2^Bits colours, so an index can fit its bits and
            // still have no entry.
            if (I >= Image.Palette.size()) throw EInvalidGraphic("Bitmap image is not valid");
            Image.Pixels[static_cast<std::size_t>(Y * Image.Width + X)] = I;
        }
    }
    return Image;
}

// Writes a positive height and the bottom row first, a form ReadBitmap accepts. BitsPerPixel must
// be 1, 4 or 8, and each index must fit in that many bits, or it would spill into the neighbouring
// pixel.
std::vector<std::uint8_t> WriteBitmap(const TBitmapImage& Image) {
    const int Bits = Image.BitsPerPixel;
    const std::size_t Stride = RowBytes(Image.Width, Bits);
    const std::size_t PaletteSize = 4 * Image.Palette.size();
    const std::size_t PixelsAt = FileHeaderSize + InfoHeaderSize + PaletteSize;
    const std::size_t PixelBytes = Stride * static_cast<std::size_t>(Image.Height);
    std::vector<std::uint8_t> D{'B', 'M'};
    PutLe(D, static_cast<std::uint32_t>(PixelsAt + PixelBytes), 4);
    PutLe(D, 0, 4);
    PutLe(D, static_cast<std::uint32_t>(PixelsAt), 4);
    PutLe(D, InfoHeaderSize, 4);
    PutLe(D, static_cast<std::uint32_t>(Image.Width), 4);
    PutLe(D, static_cast<std::uint32_t>(Image.Height), 4);
    PutLe(D, 1, 2);  // planes
    PutLe(D, static_cast<std::uint32_t>(Bits), 2);
    PutLe(D, 0, 4);  // no compression
    PutLe(D, static_cast<std::uint32_t>(PixelBytes), 4);
    PutLe(D, 0, 4);
    PutLe(D, 0, 4);
    PutLe(D, static_cast<std::uint32_t>(Image.Palette.size()), 4);
    PutLe(D, 0, 4);
    // TColor has red in its low byte while the file stores blue first, so the two are swapped:
    // 0x0000FF is written as 00 00 FF 00.
    for (TColor C : Image.Palette) PutLe(D, static_cast<std::uint32_t>((C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF)), 4);
    const int PerByte = 8 / Bits;
    for (int Y = Image.Height - 1; Y >= 0; --Y) {
        // Starting from zero lets the pixels be merged in with OR and leaves the padding bytes 0.
        std::vector<std::uint8_t> Row(Stride, 0);
        for (int X = 0; X < Image.Width; ++X)
            Row[static_cast<std::size_t>(X / PerByte)] |= static_cast<std::uint8_t>(Image.Index(X, Y) << (8 - Bits * (X % PerByte + 1)));
        D.insert(D.end(), Row.begin(), Row.end());
    }
    return D;
}

}  // namespace vcl
