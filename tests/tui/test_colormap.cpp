// The class library's colours on 8-, 16- and 256-colour terminals.
#include <gtest/gtest.h>

#include "tui/colormap.h"

using namespace tui;
using namespace vcl;

namespace {

// Checks TerminalColor against a table whose rows pair a library colour and a palette size with
// the expected terminal colour index. MapColor feeds the rows to one test body, so another case
// needs just another row.
struct TColorCase {
    TColor Color;
    int Colors;
    int Expected;
};

class MapColor : public testing::TestWithParam<TColorCase> {};

TEST_P(MapColor, ToTheNearestTerminalColour) {
    EXPECT_EQ(TerminalColor(GetParam().Color, GetParam().Colors), GetParam().Expected);
}

// With 256 colours, RGB(255, 135, 0) sits at cube levels 5, 2 and 0, giving 16 + 36*5 + 6*2 + 0 =
// 208.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapColor,
    testing::Values(TColorCase{clWindow, 256, -1}, TColorCase{clWindowText, 8, -1}, TColorCase{clDefault, 16, -1},
                    TColorCase{clNone, 16, -1}, TColorCase{clBtnFace, 256, -1}, TColorCase{clHighlight, 8, 4},
                    TColorCase{clHighlightText, 8, 7}, TColorCase{clHighlightText, 256, 15},
                    TColorCase{clMenu, 256, 7}, TColorCase{clMenuText, 256, 0}, TColorCase{clBlack, 8, 0},
                    TColorCase{clMaroon, 8, 1}, TColorCase{clRed, 16, 9}, TColorCase{clRed, 8, 1},
                    TColorCase{clBlue, 8, 4}, TColorCase{clWhite, 16, 15}, TColorCase{clGray, 16, 8},
                    TColorCase{RGB(255, 135, 0), 256, 208}, TColorCase{RGB(128, 128, 128), 256, 244},
                    TColorCase{RGB(95, 135, 175), 256, 67}));

}  // namespace
