// The tree view's layout in client pixels: row and label rectangles with and without images,
// hit tests, scroll ranges, scroll requests, and scrolling the selection into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "treeview_fixture.h"
#include "vcl/imglist.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Checks the tree's geometry as numbers in client pixels, on a tree of 160 by 96 with character
// cells of 8 by 16, so six rows of the default height fit. Tests build nodes, change one property
// or send a scroll message, then compare node rectangles, hit tests, the top row or the window's
// scroll range. The two image lists hold three glyphs each, which makes 0 to 2 the valid indexes.
// A scroll bar takes 16 pixels from the client area, so content in one direction can change what
// fits in the other.
class TreeLayoutTest : public TreeViewTest {
protected:
    TreeLayoutTest() {
        for (const char* G : {"a", "b", "c"}) {
            Images.AddGlyph(G);
            States.AddGlyph(G);
        }
    }
    TImageList Images{nullptr};
    TImageList States{nullptr};
};

struct LabelCase {
    const char* Name;
    bool WithImages, WithStates;
    int ImageIndex, StateIndex;
    bool ShowRoot;
    TRect Label;  // of "A", a level-1 node on the second row
};

TEST_F(TreeLayoutTest, TheLabelFollowsIndentButtonStateImageAndNodeImage) {
    // The label of A starts at 32, 16 for the root column and 16 for its level, and is 24 wide: 8
    // for the letter and 16 of padding. Each image shown pushes it right by 16, so both give 64 to
    // 88. An image index past the list, a state index of 0 and an index of -1 take no room.
    // Dropping the root column moves it left to 16.
    const LabelCase Cases[] = {
        {"plain", false, false, 0, 1, true, {32, 16, 56, 32}},
        {"node image", true, false, 0, -1, true, {48, 16, 72, 32}},
        {"state image", false, true, -1, 1, true, {48, 16, 72, 32}},
        {"both, the state image first", true, true, 2, 2, true, {64, 16, 88, 32}},
        {"image index beyond the list", true, false, 3, -1, true, {32, 16, 56, 32}},
        {"state index 0 shows no state image", false, true, -1, 0, true, {32, 16, 56, 32}},
        {"images set but the node has none", true, true, -1, -1, true, {32, 16, 56, 32}},
        {"without root lines", false, false, -1, -1, false, {16, 16, 40, 32}},
    };
    for (const LabelCase& C : Cases) {
        Tree->Items->Clear();
        Build({"Root", " A", "  A1"});
        Tree->Images = C.WithImages ? &Images : nullptr;
        Tree->StateImages = C.WithStates ? &States : nullptr;
        Tree->ShowRoot = C.ShowRoot;
        Node("A")->SetImageIndex(C.ImageIndex);
        Node("A")->SetStateIndex(C.StateIndex);
        EXPECT_EQ(Node("A")->DisplayRect(true), C.Label) << C.Name;
        EXPECT_EQ(Node("A")->DisplayRect(false), (TRect{0, 16, Tree->Width, 32})) << C.Name;
    }
}

TEST_F(TreeLayoutTest, LabelEdgesFallOnCellBoundariesAndLevelsIndentBySixteen) {
    Build({"Root", " A", "  A1", "   A11"});
    EXPECT_EQ(Node("Root")->DisplayRect(true), (TRect{16, 0, 64, 16}));
    EXPECT_EQ(Node("A1")->DisplayRect(true), (TRect{48, 32, 80, 48}));
    EXPECT_EQ(Node("A11")->DisplayRect(true), (TRect{64, 48, 104, 64}));
    // A11 is at level 3, so its label starts after four indents: 4 * 24 = 96.
    Tree->Indent = 24;
    EXPECT_EQ(Node("A11")->DisplayRect(true).Left, 96);
    // Four rows of 32 need 128 pixels and only 96 are there, so a vertical bar appears. That is
    // why the row is compared with ClientWidth instead of Width.
    Tree->ItemHeight = 32;
    EXPECT_EQ(Node("A1")->DisplayRect(false), (TRect{0, 64, Tree->ClientWidth(), 96}));
}

TEST_F(TreeLayoutTest, ANodeInACollapsedBranchHasNoRectangle) {
    Build({"Root", " A"});
    Node("Root")->Collapse(false);
    EXPECT_TRUE(Node("A")->DisplayRect(true).IsEmpty());
    EXPECT_TRUE(Node("A")->DisplayRect(false).IsEmpty());
}

// A point in client pixels, the parts it should hit, and the name of the node there, "-" standing
// for none.
struct HitCase {
    int X, Y;
    THitTests Expected;
    const char* Node;
};

TEST_F(TreeLayoutTest, HitTestsTellThePartsOfARowApart) {
    Build({"Root", " A", "  A1", " B"});
    Tree->Images = &Images;
    Tree->StateImages = &States;
    Node("A")->SetImageIndex(0);
    Node("A")->SetStateIndex(1);
    // A: button 16-31, state 32-47, image 48-63, label 64-88.
    const HitCase Cases[] = {
        {5, 20, {htOnIndent}, "A"},
        {16, 20, {htOnButton}, "A"},
        {31, 31, {htOnButton}, "A"},
        {32, 20, {htOnStateIcon, htOnItem}, "A"},
        {48, 20, {htOnIcon, htOnItem}, "A"},
        {64, 20, {htOnLabel, htOnItem}, "A"},
        {87, 20, {htOnLabel, htOnItem}, "A"},
        {88, 20, {htOnRight}, "A"},
        {20, 52, {htOnIndent}, "B"},  // B has no children: no button
        {10, 70, {htNowhere}, "-"},
        {-1, 20, {htToLeft}, "-"},
        {Tree->Width, 20, {htToRight}, "-"},
        {10, -3, {htAbove}, "-"},
        {10, Tree->Height, {htBelow}, "-"},
    };
    for (const HitCase& C : Cases) {
        EXPECT_EQ(Tree->GetHitTestInfoAt(C.X, C.Y), C.Expected) << C.X << "," << C.Y;
        EXPECT_EQ(NameOf(Tree->GetNodeAt(C.X, C.Y)), C.Node) << C.X << "," << C.Y;
    }
}

TEST_F(TreeLayoutTest, ScrollRangesFollowTheContentAndTheClientSize) {
    int Min, Max;
    Build({"one", "two"});
    GetScrollRange(Tree->Handle, SB_VERT, &Min, &Max);
    // An empty range, with both ends equal, stands for having nothing to scroll.
    EXPECT_EQ(Min, Max) << "two rows fit";
    GetScrollRange(Tree->Handle, SB_HORZ, &Min, &Max);
    EXPECT_EQ(Min, Max);
    EXPECT_EQ(Tree->ClientWidth(), Tree->Width);

    for (int I = 0; I < 8; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    GetScrollRange(Tree->Handle, SB_VERT, &Min, &Max);
    EXPECT_EQ(Min, 0);
    // Ten rows give 0 to 9. They exceed the six that fit, and the bar this brings narrows the
    // client area by 16.
    EXPECT_EQ(Max, 9) << "by rows";
    EXPECT_EQ(Tree->ClientWidth(), Tree->Width - 16);
    GetScrollRange(Tree->Handle, SB_HORZ, &Min, &Max);
    EXPECT_EQ(Min, Max);

    Tree->Items->Add(nullptr, std::string(20, 'w'));  // label 16 .. 16 + 160 + 16
    GetScrollRange(Tree->Handle, SB_HORZ, &Min, &Max);
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, 191) << "by pixels";
    EXPECT_EQ(Tree->ClientHeight(), Tree->Height - 16);
    // The horizontal bar leaves 80 pixels of height, enough for five rows instead of six.
    EXPECT_EQ(Tree->VisibleRowCount(), 5);

    Tree->Width = 400;
    // Exactly the height of the eleven rows. It works only because the new width, 400, already
    // holds the 192 pixels of content: a horizontal bar would leave room for ten rows and bring
    // the vertical one back.
    Tree->Height = 11 * 16;
    GetScrollRange(Tree->Handle, SB_VERT, &Min, &Max);
    EXPECT_EQ(Min, Max) << "a bigger window has nothing to scroll";
}

// The horizontal range against the widest label of every node shown, after each change that
// may move it; the range is kept as nodes come and go rather than measured at each paint.
TEST_F(TreeLayoutTest, TheContentWidthFollowsEveryChangeOfTheNodesShown) {
    const std::string A(28, 'a'), B(24, 'b'), C(34, 'c');
    Build({"root", " a", " b", "other", " c", "  hidden"});
    Node("a")->SetText(A);
    Node("b")->SetText(B);
    Node("c")->SetText(C);
    Node(C)->Collapse(false);
    // Measures the content independently from the label rectangles of the nodes in view. Those
    // shift with horizontal scrolling, so the result is the content width only while the position
    // is 0.
    auto Widest = [&] {
        int W = 0;
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext())
            if (N->IsVisible()) W = std::max(W, N->DisplayRect(true).Right);
        return W;
    };
    // The steps run on one tree and build on each other, so their order matters: nodes are looked
    // up by the text an earlier step gave them. At first c is the widest, 32 + 34 * 8 + 16 = 320.
    // Collapsing its parent leaves a at 272, and expanding brings 320 back.
    const struct {
        const char* Name;
        std::function<void()> Change;
    } Steps[] = {
        {"built", [] {}},
        {"the widest collapsed away", [&] { Node("other")->Collapse(false); }},
        {"and expanded back", [&] { Node("other")->Expand(false); }},
        {"the widest renamed narrower", [&] { Node(C)->SetText("c"); }},
        {"a node renamed wider", [&] { Node(B)->SetText(std::string(40, 'b')); }},
        {"a second node as wide", [&] { Tree->Items->AddChild(Node("root"), std::string(40, 'd')); }},
        {"one of the two deleted", [&] { Node(std::string(40, 'b'))->Delete(); }},
        {"the other deleted", [&] { Node(std::string(40, 'd'))->Delete(); }},
        {"the children of a shown branch deleted", [&] { Node("root")->DeleteChildren(); }},
        {"and added back", [&] {
             Tree->Items->AddChild(Node("root"), A);
             Tree->Items->AddChild(Node("root"), B);
         }},
        {"a wide child of a collapsed node", [&] { Tree->Items->AddChild(Node("hidden"), std::string(60, 'h')); }},
        {"its branch moved into view, a level deeper", [&] { Node("hidden")->MoveTo(Node("root"), naAddChild); }},
        {"and expanded", [&] { Node("hidden")->Expand(false); }},
        {"an image given to the widest", [&] {
             Tree->Images = &Images;
             Node(std::string(60, 'h'))->SetImageIndex(0);
         }},
        {"the branch moved under a collapsed node", [&] {
             Node("other")->Collapse(false);
             Node("hidden")->MoveTo(Node("other"), naAddChild);
         }},
    };
    for (const auto& Step : Steps) {
        Step.Change();
        int Min, Max;
        GetScrollRange(Tree->Handle, SB_HORZ, &Min, &Max);
        const int W = Widest();
        // The range includes its last pixel, so Max is one less than the width. Content that fits
        // has an empty range instead.
        if (W > Tree->ClientWidth())
            EXPECT_EQ(Max + 1, W) << Step.Name;
        else
            EXPECT_EQ(Min, Max) << Step.Name << ": nothing to scroll";
        // The rows, spliced on expansion and collapse and closed up after a deletion, stay
        // the shown nodes in order.
        std::vector<TTreeNode*> Shown;
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNextVisible()) Shown.push_back(N);
        // Stops the test on a wrong count, since comparing positions row by row would then mean
        // little.
        ASSERT_EQ(Tree->RowCount(), static_cast<int>(Shown.size())) << Step.Name;
        // Row positions are relative to the top row, so rows scrolled off above have negative
        // tops.
        const auto Top = std::find(Shown.begin(), Shown.end(), Tree->GetTopItem()) - Shown.begin();
        for (std::size_t I = 0; I < Shown.size(); ++I)
            EXPECT_EQ(Shown[I]->DisplayRect(false).Top, (static_cast<int>(I) - Top) * 16) << Step.Name << ", row " << I;
    }
}

// Pos matters only for the thumb requests, which carry a position in the high word of the message.
struct ScrollCase {
    int Request;
    int Pos;
    int Top;  // the top row afterwards, starting from row 2
};

TEST_F(TreeLayoutTest, VerticalScrollRequestsMoveTheTopRow) {
    for (int I = 0; I < 10; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    // With ten rows and six in view the top row can be 0 to 4. A page from row 2 overshoots either
    // end and is clamped, and so is a thumb position of 99.
    const ScrollCase Cases[] = {
        {SB_LINEUP, 0, 1},  {SB_LINEDOWN, 0, 3}, {SB_PAGEUP, 0, 0},   {SB_PAGEDOWN, 0, 4},
        {SB_TOP, 0, 0},     {SB_BOTTOM, 0, 4},   {SB_THUMBPOSITION, 3, 3}, {SB_THUMBTRACK, 99, 4},
    };
    for (const ScrollCase& C : Cases) {
        // Puts the view back at row 2 before each request; the assertion makes sure the case
        // really starts there.
        Tree->SetTopItem(Tree->Items->Item(2));
        ASSERT_EQ(GetScrollPos(Tree->Handle, SB_VERT), 2);
        Tree->Perform(WM_VSCROLL, MAKEWPARAM(C.Request, C.Pos), 0);
        EXPECT_EQ(GetScrollPos(Tree->Handle, SB_VERT), C.Top) << C.Request;
        EXPECT_EQ(Tree->GetTopItem(), Tree->Items->Item(C.Top));
    }
}

TEST_F(TreeLayoutTest, ScrolledRowsMoveUpAndHitTestsFollow) {
    for (int I = 0; I < 10; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    Tree->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    Tree->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(NameOf(Tree->GetNodeAt(20, 0)), "n2");
    EXPECT_EQ(Tree->Items->Item(2)->DisplayRect(false).Top, 0);
    EXPECT_EQ(Tree->Items->Item(0)->DisplayRect(false).Top, -32);
    // Pixel 95 is the last of the sixth row in view, and 2 + 5 gives n7.
    EXPECT_EQ(NameOf(Tree->GetNodeAt(20, 95)), "n7");
    EXPECT_EQ(Tree->GetNodeAt(Tree->Width - 4, 20), nullptr) << "on the scroll bar";
}

TEST_F(TreeLayoutTest, HorizontalScrollRequestsGoByPixelsAndShiftTheLabels) {
    Tree->Items->Add(nullptr, std::string(30, 'w'));  // content 16 + 240 + 16 = 272, client 160
    TTreeNode* N = Tree->Items->GetFirstNode();
    Tree->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
    // A line is 8 pixels, one character, so the label moves from 16 to 8.
    EXPECT_EQ(GetScrollPos(Tree->Handle, SB_HORZ), 8);
    EXPECT_EQ(N->DisplayRect(true).Left, 8);
    Tree->Perform(WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_EQ(GetScrollPos(Tree->Handle, SB_HORZ), 112) << "clamped to content minus client";
    // The client's left edge now shows content pixel 112, which lies within the label's 16 to 272.
    EXPECT_EQ(Tree->GetHitTestInfoAt(0, 0), (THitTests{htOnLabel, htOnItem}));
    Tree->Perform(WM_HSCROLL, SB_PAGELEFT, 0);
    EXPECT_EQ(GetScrollPos(Tree->Handle, SB_HORZ), 0);
}

TEST_F(TreeLayoutTest, SelectingANodeScrollsItIntoView) {
    for (int I = 0; I < 10; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    Tree->Selected = Tree->Items->Item(9);
    // Scrolling goes only as far as needed. Row 9 becomes the last of the six in view, which puts
    // row 4 on top; row 1, above the view, then becomes the top row itself.
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "n4");
    Tree->Selected = Tree->Items->Item(1);
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "n1");
    Tree->Selected = Tree->Items->Item(3);
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "n1") << "already in view";
}

TEST_F(TreeLayoutTest, CollapsingAboveTheViewKeepsTheTopRowInRange) {
    Build({"A", " A1", " A2", " A3", " A4", " A5", " A6", " A7", "B"});
    // The last six of nine rows are in view, so the top row is 3. After the collapse only two rows
    // exist, and the old top would lie past the end.
    Tree->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Tree->RowCount(), 9);
    Node("A")->Collapse(false);
    EXPECT_EQ(Tree->RowCount(), 2);
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "A");
}

TEST_F(TreeLayoutTest, RemovingTheImageListTakesTheImagesOut) {
    Build({"A"});
    auto* Owned = new TImageList(nullptr);
    Owned->AddGlyph("x");
    Tree->Images = Owned;
    Node("A")->SetImageIndex(0);
    EXPECT_EQ(Node("A")->DisplayRect(true).Left, 32);
    // The list is deleted while still assigned. The tree has to drop its pointer by itself, and
    // the label moves back by the image's 16 pixels.
    delete Owned;
    EXPECT_EQ(Tree->Images, nullptr);
    EXPECT_EQ(Node("A")->DisplayRect(true).Left, 16);
    Tree->Images = &Images;
    // Here the list stays assigned, but index 0 is now past its end and takes no room.
    Images.Clear();
    EXPECT_EQ(Node("A")->DisplayRect(true).Left, 16) << "an emptied list shows no image";
}

TEST_F(TreeLayoutTest, RegressionMakeVisibleCountsTheHorizontalBarThatAWidenedLabelBrings) {
    for (int I = 0; I < 10; ++I) Tree->Items->Add(nullptr, "n" + std::to_string(I));
    TTreeNode* Last = Tree->Items->Item(5);
    ASSERT_EQ(Last->DisplayRect(false).Bottom, Tree->ClientHeight()) << "the last row that fits";
    // The widened label needs 16 + 480 + 16 = 512 pixels and brings a horizontal bar, although its
    // own row is out of view. The client height drops from 96 to 80, so row 5 fits only after
    // scrolling by one row.
    Tree->Items->Item(9)->SetText(std::string(60, 'x'));  // wider than the client area
    Last->MakeVisible();
    EXPECT_LE(Last->DisplayRect(false).Bottom, Tree->ClientHeight()) << "not under the horizontal bar";
    EXPECT_EQ(NameOf(Tree->GetTopItem()), "n1");
}

}  // namespace
