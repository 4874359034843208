// The character-cell canvas: fills, text, line arms and their merging, images, buttons, and
// the origin and clip that a painter sets for each control.
#include <gtest/gtest.h>

#include "vcl/charcanvas.h"

using namespace vcl;

namespace {

// Coordinates are in pixels, and the expectations put a cell at 8 wide and 16 high, so this canvas
// of 6 by 3 cells spans 48 by 48 pixels. GoogleTest builds a new fixture for each test, so no test
// sees another's drawing.
class CharCanvasTest : public ::testing::Test {
protected:
    void Line(int X0, int Y0, int X1, int Y1) {
        C.MoveTo(X0, Y0);
        C.LineTo(X1, Y1);
    }
    TCharCanvas C{6, 3};
};

TEST_F(CharCanvasTest, StartsBlank) { EXPECT_EQ(C.Text(), "      \n      \n      \n"); }

TEST_F(CharCanvasTest, FillsTheCellsWhoseCentreItCovers) {
    C.Brush->Color = clRed;
    C.FillRect({4, 0, 20, 16});  // centres at x 4 and 12 are covered, 20 is not
    EXPECT_EQ(C.Cell(0, 0).Bg, clRed);
    EXPECT_EQ(C.Cell(1, 0).Bg, clRed);
    EXPECT_EQ(C.Cell(2, 0).Bg, clWindow);
    EXPECT_EQ(C.Cell(0, 1).Bg, clWindow);
}

// The x of 11 is 1.375 cells, so the text begins in column 1. Five columns remain from there,
// which cuts the eight characters to "abcde".
TEST_F(CharCanvasTest, TextStartsInTheNearestCellAndIsClippedByTheCanvas) {
    C.Font->Color = clBlue;
    C.TextOut(11, 16, "abcdefgh");
    EXPECT_EQ(C.RowText(1), " abcde");
    EXPECT_EQ(C.Cell(1, 1).Fg, clBlue);
}

// The rectangle spans columns 1 to 3, so both the text and the fill must stop before column 4.
TEST_F(CharCanvasTest, TextRectFillsAndClipsToItsRectangle) {
    C.Brush->Color = clYellow;
    C.TextRect({8, 0, 32, 16}, 8, 0, "longer");
    EXPECT_EQ(C.RowText(0), " lon  ");
    EXPECT_EQ(C.Cell(3, 0).Bg, clYellow);
    EXPECT_EQ(C.Cell(4, 0).Bg, clWindow);
}

TEST_F(CharCanvasTest, WideCharactersTakeTwoCellsAndCombiningMarksNone) {
    C.TextOut(0, 0, "\u4E2Dx");
    EXPECT_EQ(C.CellText(0, 0), "\u4E2D");
    // The second half of a wide character holds empty text, which is why "x" lands in column 2.
    EXPECT_EQ(C.CellText(1, 0), "");
    EXPECT_EQ(C.CellText(2, 0), "x");
    EXPECT_EQ(TextCells("e\u0301a"), 2);
    EXPECT_EQ(TextWidthOf("\u4E2D\u4E2D"), 32);
}

struct LineCase {
    const char* Name;
    TPoint From, To;
    const char* Row1;  // the middle row afterwards
};

TEST_F(CharCanvasTest, LinesGetArmsTowardsTheCellEdgesTheyReach) {
    // The cell in column 1 of row 1 spans x 8 to 16 and y 16 to 32, with its middle at 12, 24. A
    // line from 13 to 16 reaches only the right edge and gets the right arm. One from 10 to 12
    // reaches no edge, so its direction decides.
    const LineCase Cases[] = {
        {"across three cells", {8, 24}, {32, 24}, " \u2500\u2500\u2500  "},
        {"from a cell's middle to its right edge", {13, 24}, {16, 24}, " \u2576    "},
        {"from a cell's left edge to its middle", {8, 24}, {12, 24}, " \u2574    "},
        {"a short stub points its way", {10, 24}, {12, 24}, " \u2576    "},
        {"backwards, from inside a cell to inside another", {30, 24}, {9, 24}, " \u2576\u2500\u2574  "},
        {"vertical, upper half", {12, 16}, {12, 24}, " \u2575    "},
        {"vertical, lower half", {12, 24}, {12, 32}, " \u2577    "},
        {"vertical, whole cell", {12, 16}, {12, 32}, " \u2502    "},
    };
    for (const LineCase& L : Cases) {
        // Arms merge with what a cell already holds, so each case needs an empty canvas.
        C.Clear();
        Line(L.From.X, L.From.Y, L.To.X, L.To.Y);
        EXPECT_EQ(C.RowText(1), L.Row1) << L.Name;
    }
}

TEST_F(CharCanvasTest, ArmsOfLinesThroughACellMerge) {
    Line(12, 0, 12, 48);   // a vertical line through column 1
    Line(13, 24, 24, 24);  // a branch off it in row 1, as a tree draws it
    // This repeats part of the first line, and merging an arm that is already there changes
    // nothing.
    Line(12, 40, 12, 48);
    EXPECT_EQ(C.Text(), " \u2502    \n \u251C\u2500   \n \u2502    \n");
    Line(0, 24, 12, 24);
    EXPECT_EQ(C.CellText(1, 1), "\u253C");
}

TEST_F(CharCanvasTest, AsciiLinesUseBarsDashesAndABacktickForTheLastBranch) {
    C.SetAsciiLines(true);
    // The vertical stops at the middle of row 1, so that cell has arms up and right only and
    // becomes the backtick. In row 2 the vertical runs on to 48, and the same branch gives a bar.
    Line(12, 0, 12, 24);
    Line(13, 24, 24, 24);
    Line(12, 32, 12, 48);
    Line(13, 40, 24, 40);
    EXPECT_EQ(C.Text(), " |    \n `-   \n |-   \n");
    Line(0, 40, 8, 40);
    EXPECT_EQ(C.CellText(0, 2), "-");
}

TEST_F(CharCanvasTest, TextAndFillsCoverLines) {
    Line(0, 8, 48, 8);
    C.TextOut(16, 0, "ab");
    C.Brush->Color = clWindow;
    // The fill covers column 4 and erases its line although the colour is the background's own.
    C.FillRect({32, 0, 40, 16});
    EXPECT_EQ(C.RowText(0), "\u2500\u2500ab \u2500");
}

TEST_F(CharCanvasTest, ImagesShowTheirGlyphOverTwoCells) {
    C.Brush->Color = clAqua;
    C.FillRect({0, 0, 48, 16});
    C.Draw(8, 0, TSmallImage("#", clRed));
    C.Draw(32, 0, TSmallImage("\U0001F4C1"));
    EXPECT_EQ(C.RowText(0), " #  \U0001F4C1");
    EXPECT_EQ(C.Cell(1, 0).Fg, clRed);
    EXPECT_EQ(C.Cell(1, 0).Bg, clAqua) << "an image keeps the background under it";
    EXPECT_EQ(C.CellText(5, 0), "");
}

// Each button is two cells wide and shows its sign in the right-hand one, columns 1 and 3 here.
TEST_F(CharCanvasTest, ExpandButtonsAreTrianglesOrPlusAndMinus) {
    C.DrawExpandButton({0, 0, 16, 16}, false);
    C.DrawExpandButton({16, 0, 32, 16}, true);
    EXPECT_EQ(C.RowText(0), " \u25B8 \u25BE  ");
    C.SetAsciiLines(true);
    C.Clear();
    C.DrawExpandButton({0, 0, 16, 16}, false);
    C.DrawExpandButton({16, 0, 32, 16}, true);
    EXPECT_EQ(C.RowText(0), " + -  ");
}

TEST_F(CharCanvasTest, OriginAndClipConfineAPainter) {
    const TCanvasState Saved = C.SaveState();
    // The origin moves to column 2 of row 1, and the clip, given relative to it, leaves two
    // columns of that one row. The later fill covers the "xy" that got through, so only the
    // colours show where the painter could draw.
    C.OffsetOrigin(16, 16);
    C.IntersectClip({0, 0, 16, 16});
    EXPECT_EQ(C.ClipRect(), (TRect{0, 0, 16, 16}));
    C.TextOut(0, 0, "xyz");
    C.Brush->Color = clRed;
    C.FillRect({-16, -16, 100, 100});
    C.RestoreState(Saved);
    C.TextOut(0, 32, "after");
    EXPECT_EQ(C.Text(), "      \n      \nafter \n");
    EXPECT_EQ(C.Cell(2, 1).Bg, clRed);
    EXPECT_EQ(C.Cell(4, 1).Bg, clWindow);
}

TEST(CharCanvas, CellsOutsideTheGridAreAnError) {
    TCharCanvas C(2, 2);
    EXPECT_THROW(C.Cell(2, 0), EListError);
    EXPECT_THROW(C.Cell(0, -1), EListError);
}

}  // namespace
