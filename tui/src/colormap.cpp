// Nearest-colour mapping onto the xterm palette.
#include "tui/colormap.h"

#include <array>
#include <climits>

namespace tui {

using namespace vcl;

namespace {

// Turns a library colour into a terminal palette index, or -1 when no index is chosen.
// TerminalColor settles some named system colours with fixed indices first; a plain colour goes on
// to Nearest, which compares it with the PaletteEntry of each index within the count in use.
// Nothing is kept between calls.
struct TRgb {
    int R, G, B;
};

// xterm's sixteen basic colours.
constexpr std::array<TRgb, 16> Basic{{{0, 0, 0},
                                       {205, 0, 0},
                                       {0, 205, 0},
                                       {205, 205, 0},
                                       {0, 0, 238},
                                       {205, 0, 205},
                                       {0, 205, 205},
                                       {229, 229, 229},
                                       {127, 127, 127},
                                       {255, 0, 0},
                                       {0, 255, 0},
                                       {255, 255, 0},
                                       {92, 92, 255},
                                       {255, 0, 255},
                                       {0, 255, 255},
                                       {255, 255, 255}}};

// N must lie in 0 to 255. Index 208 gives I = 192, so levels 5, 2 and 0: (255, 135, 0). The grays
// run from 8 at 232 to 238 at 255.
TRgb PaletteEntry(int N) {
    if (N < 16) return Basic[static_cast<std::size_t>(N)];
    if (N < 232) {  // the 6x6x6 cube
        static constexpr int Level[6] = {0, 95, 135, 175, 215, 255};
        const int I = N - 16;
        return {Level[I / 36], Level[(I / 6) % 6], Level[I % 6]};
    }
    const int Gray = 8 + 10 * (N - 232);
    return {Gray, Gray, Gray};
}

int Nearest(TRgb C, int Count) {
    int Best = 0;
    long BestDistance = LONG_MAX;
    for (int N = 0; N < Count; ++N) {
        const TRgb P = PaletteEntry(N);
        const long D = long(P.R - C.R) * (P.R - C.R) + long(P.G - C.G) * (P.G - C.G) + long(P.B - C.B) * (P.B - C.B);
        // Strictly less, so the lowest index wins a tie: pure red gives 9, not its equal 196 in
        // the cube.
        if (D < BestDistance) BestDistance = D, Best = N;
    }
    return Best;
}

}  // namespace

int TerminalColor(TColor Color, int ColorCount) {
    // Rounds down to a supported size: 88 colours are used as 16, and fewer than 8 still count as
    // 8.
    const int Count = ColorCount >= 256 ? 256 : ColorCount >= 16 ? 16 : 8;
    if (Color == clHighlight) return 4;
    if (Color == clHighlightText) return Count >= 16 ? 15 : 7;
    if (Color == clGrayText) return Count >= 16 ? 8 : 7;
    if (Color == clInfoBk) return 3;
    if (Color == clMenu) return 7;
    if (Color == clMenuText) return 0;
    // Has to follow the named cases above, which are system colours too and would otherwise end
    // here.
    if (IsSystemColor(Color) || Color == clNone || Color == clDefault) return -1;
    return Nearest({Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF}, Count);
}

}  // namespace tui
