// Painting the tree view onto character cells: lines, buttons, images and labels as a grid of
// text, the selection and drop-target highlight, scrolling and the scroll bars.
#include <gtest/gtest.h>

#include "treeview_fixture.h"
#include "vcl/imglist.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Paints the tree onto a canvas of 20 by 6 character cells and compares the result as text or cell
// by cell. Paint gives the whole picture as one string to match against Grid, while PaintCanvas
// keeps the cells so that their colours can be examined. A cell stands for 8 by 16 pixels, so an
// indent of 16 is two columns and a row is one line.
class TreePaintTest : public TreeViewTest {
protected:
    // Bob is collapsed over its child X, so five rows show, with both an expanded and a collapsed
    // button among them.
    void BuildSample() {
        Build({"Root", " Alice", "  Order 1", "  Order 2", " Bob", "  X"});
        Node("Bob")->Collapse(false);
    }
    // The rows given, each filled up with blanks to the tree's width, and blank rows after them.
    static std::string Grid(std::initializer_list<const char*> Lines) {
        std::string S;
        int N = 0;
        // Padding is counted in cells, not bytes, because a line-drawing character takes one cell
        // but three bytes in UTF-8. A line must not be wider than Columns: the difference would
        // turn negative and convert to a huge count.
        for (const char* L : Lines) S += L + std::string(static_cast<std::size_t>(Columns - TextCells(L)), ' ') + "\n", ++N;
        for (; N < Rows; ++N) S += std::string(Columns, ' ') + "\n";
        return S;
    }
    void PaintCanvas() {
        // Removes the previous picture, so colours left from an earlier paint cannot satisfy a
        // check.
        Canvas.Clear();
        Tree->PaintTo(Canvas, 0, 0);
    }
    TCharCanvas Canvas{Columns, Rows};
};

TEST_F(TreePaintTest, ASmallTreeWithLinesAndButtons) {
    BuildSample();
    // The bar beside both orders belongs to Alice's level and runs on because Bob still follows.
    // The last child at a level gets the corner.
    EXPECT_EQ(Paint(), Grid({" \u25BE Root",
                             "   \u25BE Alice",
                             "   \u2502 \u251C Order 1",
                             "   \u2502 \u2514 Order 2",
                             "   \u25B8 Bob"}));
}

TEST_F(TreePaintTest, TheAsciiFallback) {
    BuildSample();
    EXPECT_EQ(Paint(true), Grid({" - Root",
                                 "   - Alice",
                                 "   | | Order 1",
                                 "   | ` Order 2",
                                 "   + Bob"}));
}

TEST_F(TreePaintTest, FirstLevelSiblingsAreJoinedAndLinesAndButtonsCanBeSwitchedOff) {
    Build({"A", " A1", "B"});
    EXPECT_EQ(Paint(), Grid({" \u25BE A",
                             " \u2502 \u2514 A1",
                             " \u2514 B"}));
    // Switching off lines and buttons blanks their cells but keeps the indent. Hiding the root
    // column below is what moves everything left by two cells.
    Tree->ShowLines = false;
    Tree->ShowButtons = false;
    EXPECT_EQ(Paint(), Grid({"   A", "     A1", "   B"}));
    Tree->ShowRoot = false;
    EXPECT_EQ(Paint(), Grid({" A", "   A1", " B"}));
}

TEST_F(TreePaintTest, StateImageThenNodeImageThenLabel) {
    TImageList Images(nullptr), States(nullptr);
    Images.AddGlyph("R");
    Images.AddGlyph("ab");
    States.AddGlyph("?");
    States.AddGlyph("x");
    Tree->Images = &Images;
    Tree->StateImages = &States;
    Build({"Root", " A"});
    Node("Root")->SetImageIndex(0);
    Node("A")->SetImageIndex(1);
    Node("A")->SetStateIndex(1);
    // Each image takes two cells, so the one-cell "R" and "x" are followed by a blank. The label
    // adds a blank margin of its own, which makes two blanks before Root.
    EXPECT_EQ(Paint(), Grid({" \u25BER  Root", "   \u2514x ab A"}));
}

TEST_F(TreePaintTest, TheSelectedNodeIsHighlightedWhileTheTreeHasTheFocus) {
    BuildSample();
    Tree->Selected = Node("Alice");
    Tree->SetFocus();
    PaintCanvas();
    // Alice's label starts at pixel 32, column 4, and covers five letters plus a margin cell on
    // either side, columns 4 to 10.
    for (int Col = 4; Col < 11; ++Col) {
        EXPECT_EQ(Canvas.Cell(Col, 1).Bg, clHighlight) << Col;
        EXPECT_EQ(Canvas.Cell(Col, 1).Fg, clHighlightText) << Col;
    }
    EXPECT_EQ(Canvas.Cell(11, 1).Bg, clWindow) << "the highlight covers the label only";
    EXPECT_EQ(Canvas.Cell(3, 1).Bg, clWindow);

    // Another control takes the focus away. With HideSelection on, the highlight then disappears;
    // with it off, it stays in the button face colour.
    TWinControl Other(nullptr);
    Other.SetFocus();
    PaintCanvas();
    EXPECT_EQ(Canvas.Cell(5, 1).Bg, clWindow) << "hidden without the focus";
    Tree->HideSelection = false;
    PaintCanvas();
    EXPECT_EQ(Canvas.Cell(5, 1).Bg, clBtnFace);
}

TEST_F(TreePaintTest, TheDropTargetIsHighlighted) {
    BuildSample();
    // Bob is never selected here, so the highlight on row 4 comes from the drop target alone.
    Tree->DropTarget = Node("Bob");
    PaintCanvas();
    EXPECT_EQ(Canvas.Cell(5, 4).Bg, clHighlight);
    EXPECT_EQ(Canvas.Cell(5, 0).Bg, clWindow);
}

TEST_F(TreePaintTest, AScrolledTreePaintsFromItsTopRowBesideItsScrollBar) {
    for (int I = 0; I < 10; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    Tree->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    PaintCanvas();
    EXPECT_EQ(Canvas.RowText(0), " \u251C n1" + std::string(14, ' ') + "^");
    EXPECT_EQ(Canvas.RowText(5), " \u251C n6" + std::string(14, ' ') + "v");
    // The thumb shows six of ten rows from the second on; at the bottom it moves down.
    EXPECT_EQ(Canvas.Cell(18, 1).Bg, clGrayText);
    EXPECT_EQ(Canvas.Cell(18, 4).Bg, clBtnFace);
    Tree->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    PaintCanvas();
    EXPECT_EQ(Canvas.Cell(18, 1).Bg, clBtnFace);
    EXPECT_EQ(Canvas.Cell(18, 4).Bg, clGrayText);
    // The substring is counted in bytes: the corner takes three, so seven bytes are the first five
    // cells.
    EXPECT_EQ(Canvas.RowText(5).substr(0, 7), " \u2514 n9");
}

TEST_F(TreePaintTest, NothingIsDrawnOutsideTheTree) {
    // In cells the tree covers columns 1 to 10 and rows 1 to 3. The form is painted instead of the
    // tree, so the tree's own offset takes part.
    Tree->SetBounds(8, 16, 80, 48);
    Build({"a label longer than the tree", "b", "c"});
    TCharCanvas C(Columns, Rows);
    Form->PaintTo(C);
    const std::string Blank(Columns, ' ');
    EXPECT_EQ(C.RowText(0), Blank);
    EXPECT_EQ(C.RowText(4), Blank);
    for (int Row = 1; Row <= 3; ++Row) {
        EXPECT_EQ(C.CellText(0, Row), " ");
        for (int Col = 11; Col < Columns; ++Col) EXPECT_EQ(C.CellText(Col, Row), " ") << Col << "," << Row;
    }
    // Column 4 is the tree's offset of one, two cells of root column and the label's margin.
    EXPECT_EQ(C.CellText(4, 1), "a") << "the tree itself is painted";
}

}  // namespace
