// Check marks on real nodes driven by real messages: which nodes get a box under each
// strategy, clicks on the state icon, Shift-click ranges, the space bar, the right button,
// and the checked-nodes list kept in step.
#include <vcl/menus.h>

#include "chain_fixture.h"

using namespace rametest;

class CheckTest : public ChainTest {
protected:
    // The strategy is set before the expansion because a node gets its box when it is built. All
    // customers and Ada's two orders therefore start with state 1, unchecked, while the root has
    // none.
    void SetUp() override {
        ChainTest::SetUp();
        Tree->SelectStrategy = tssMultiSelect;
        Root()->Expand(false);
        Ada = Child(Root(), 0);
        Ada->Expand(false);
        Cy = Child(Root(), 2);
    }
    // Both nodes belong to the tree and die when the root is collapsed or when they are deleted,
    // so a test may not follow these pointers after that.
    TRameloNode* Ada = nullptr;
    TRameloNode* Cy = nullptr;
};

struct StrategyCase {
    TTreeSelectStrategy Strategy;
    // State -1 means no box, 1 an unchecked box and 2 a checked one.
    int Level1, Level2, Level3;  // state index given to new nodes of each level
};

class StrategyBoxTest : public ChainTest, public ::testing::WithParamInterface<StrategyCase> {};

TEST_P(StrategyBoxTest, NewNodesGetABoxWhereTheStrategyAllowsOne) {
    const StrategyCase& C = GetParam();
    // The tag comes before the build, since the strategy that goes by tags looks at the dataset of
    // each new node's level. Under it a customer gets -1 and an order 1.
    Orders->Tag = 7;  // only the orders level is tagged
    Tree->SelectStrategy = C.Strategy;
    Tree->FullExpandv2(nullptr);
    TRameloNode* Customer = Child(Root(), 0);
    TRameloNode* Order = Child(Customer, 0);
    EXPECT_EQ(Root()->StateIndex(), -1);
    EXPECT_EQ(Customer->StateIndex(), C.Level1);
    EXPECT_EQ(Order->StateIndex(), C.Level2);
    EXPECT_EQ(Child(Order, 0)->StateIndex(), C.Level3);
}

// The one-level strategy gives boxes on all three levels, because no level is fixed until a first
// node is checked. The strategy for the last level boxes the items alone.
INSTANTIATE_TEST_SUITE_P(AllStrategies, StrategyBoxTest,
                         ::testing::Values(StrategyCase{tssOneSelect, -1, -1, -1},
                                           StrategyCase{tssMultiSelect, 1, 1, 1},
                                           StrategyCase{tssMultiSelectOnTag, -1, 1, -1},
                                           StrategyCase{tssMultiSelectOnLast, -1, -1, 1},
                                           StrategyCase{tssMultiSelectOnOneLevel, 1, 1, 1}));

TEST_F(CheckTest, WithoutStateImagesNoNodeGetsABoxOrAMark) {
    Tree->StateImages = nullptr;
    // Builds Ada's orders anew, now without state images. Multi-selection is still on, so it is
    // the missing images that leave the nodes without a box, and neither the space bar nor a
    // direct call can mark one.
    Ada->Refresh();
    EXPECT_EQ(Child(Ada, 0)->StateIndex(), -1);
    Tree->Selected = Child(Ada, 0);
    Space();
    Child(Ada, 0)->Change_CheckStatus();
    EXPECT_TRUE(Checked().empty());
}

TEST_F(CheckTest, StateIconIsTheSquareLeftOfTheImageOrOfTheLabel) {
    TRameloNode* N = Child(Ada, 0);
    const TRect Label = N->DisplayRect(true);
    TRect R = N->Get_StateIconRect();
    // With no image shown, the 16-wide box ends exactly where the label begins; vertically it is
    // lined up with the label's bottom edge.
    EXPECT_EQ(R.Left, Label.Left - 16);
    EXPECT_EQ(R.Right, Label.Left);
    EXPECT_EQ(R.Top, Label.Bottom - 16);
    EXPECT_EQ(R.Bottom, Label.Bottom);

    auto* Icons = new TImageList(Form.get());
    for (const char* G : {"R", "C", "O", "I"}) Icons->AddGlyph(G);
    Tree->Images = Icons;
    Ada->Refresh();  // new children take image index = level
    // The refresh replaced Ada's children, so the node is fetched again.
    N = Child(Ada, 0);
    ASSERT_EQ(N->ImageIndex(), 2);
    R = N->Get_StateIconRect();
    // The image now takes the 16 pixels beside the label and the box the 16 before those, hence
    // 32.
    EXPECT_EQ(R.Left, N->DisplayRect(true).Left - 32);
    EXPECT_EQ(R.Right - R.Left, 16);
    N->SetImageIndex(9);  // outside the list: no image shown, the box sits by the label
    EXPECT_EQ(N->Get_StateIconRect().Left, N->DisplayRect(true).Left - 16);
}

TEST_F(CheckTest, ClickOnTheBoxTogglesAndClickOnTheLabelDoesNot) {
    TRameloNode* First = Child(Ada, 0);
    TRameloNode* Second = Child(Ada, 1);
    // The second order is clicked first on purpose: the list keeps the order of checking, not the
    // order in the tree.
    ClickBox(Second);
    ClickBox(First);
    EXPECT_EQ(Second->StateIndex(), 2);
    EXPECT_EQ(Checked(), TextsOf({Second, First}));
    LeftClick(CenterOf(Second->DisplayRect(true)));
    EXPECT_EQ(Second->StateIndex(), 2);
    ClickBox(Second);
    EXPECT_EQ(Second->StateIndex(), 1);
    EXPECT_EQ(Checked(), TextsOf({First}));
}

// The boxes made under multi-selection stay visible with state 1, but a click on one only selects
// its node. The list then follows the selection, and is empty when nothing is selected.
TEST_F(CheckTest, UnderOneSelectClicksToggleNothingAndTheListIsTheSelectedNode) {
    Tree->SelectStrategy = tssOneSelect;
    TRameloNode* Order = Child(Ada, 0);
    ClickBox(Order);
    EXPECT_EQ(Order->StateIndex(), 1);
    EXPECT_EQ(Checked(), TextsOf({Order}));
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Order);
    Tree->Selected = nullptr;
    EXPECT_TRUE(Checked().empty());
}

// The click lands where a box would be beside the root's label. State -1 has to stop the toggle,
// or the root would enter the list without a box to show it.
TEST_F(CheckTest, ANodeWithoutBoxIgnoresClicksOnItsIconSpot) {
    ClickBox(Root());
    EXPECT_EQ(Root()->StateIndex(), -1);
    EXPECT_TRUE(Checked().empty());
}

TEST_F(CheckTest, SpaceTogglesTheSelectedNodeAndIsConsumed) {
    struct Keys : TObject {
        int Seen = 0;
        void Press(TObject*, char&) { ++Seen; }
    } K;
    Tree->OnKeyPress = TKeyPressEvent(&K, &Keys::Press);
    Tree->Selected = Cy;
    Space();
    EXPECT_EQ(Cy->StateIndex(), 2);
    Tree->Selected = Root();
    Space();  // the root has no box: consumed all the same
    EXPECT_EQ(Checked(), TextsOf({Cy}));
    // Neither space reached the handler, not even the one on the root, where there was nothing to
    // toggle. Under single selection below the space has no meaning for the tree, so it goes on to
    // the handler.
    EXPECT_EQ(K.Seen, 0);
    Tree->SelectStrategy = tssOneSelect;
    Space();
    EXPECT_EQ(K.Seen, 1);
}

// Order 10 is checked first and fixes level 2, so Cy on level 1 refuses both the mouse and the
// space bar. Once the order is unchecked the list is empty, and Cy may fix level 1 in its turn.
TEST_F(CheckTest, OneLevelStrategyLetsTheFirstCheckedNodeFixTheLevel) {
    Tree->SelectStrategy = tssMultiSelectOnOneLevel;
    TRameloNode* Order = Child(Ada, 0);
    ClickBox(Order);
    ClickBox(Cy);
    Tree->Selected = Cy;
    Space();
    EXPECT_EQ(Cy->StateIndex(), 1);
    EXPECT_EQ(Checked(), TextsOf({Order}));
    ClickBox(Order);
    ClickBox(Cy);
    EXPECT_EQ(Checked(), TextsOf({Cy}));
}

// The anchor is the first node on the list, here Cy on level 1, and the clicked order is on level
// 2. No range runs between two levels, so the click leaves even the existing mark alone.
TEST_F(CheckTest, ShiftClickWithAnchorOnAnotherLevelChangesNothing) {
    ClickBox(Cy);
    TRameloNode* Order = Child(Ada, 1);
    ClickBox(Order, MK_SHIFT);
    EXPECT_EQ(Checked(), TextsOf({Cy}));
    Cy->Change_CheckStatus();
    ClickBox(Order, MK_SHIFT);  // nothing checked: the clicked node alone
    EXPECT_EQ(Checked(), TextsOf({Order}));
}

TEST_F(CheckTest, RangeStillEndsWhenTheCheckedNodesCanNoLongerToggle) {
    ClickBox(Ada);
    ClickBox(Cy);
    Tree->SelectStrategy = tssMultiSelectOnLast;  // customers are no longer checkable
    // Marks from before are cleared when a range begins, but customers can no longer be toggled. A
    // loop that waited for toggles to empty the list would not end here; both boxes have to go
    // back to 1 and both nodes off the list.
    Cy->Change_RangeCheckStatus();
    EXPECT_TRUE(Checked().empty());
    EXPECT_EQ(Ada->StateIndex(), 1);
    EXPECT_EQ(Cy->StateIndex(), 1);
}

// A mark is kept by its node, so Cy stays at 2 through both switches. Under single selection the
// list shows the selected Ada instead, without touching Cy's mark.
TEST_F(CheckTest, SwitchingTheStrategyKeepsTheMarks) {
    ClickBox(Cy);
    Tree->SelectStrategy = tssMultiSelectOnLast;
    EXPECT_EQ(Cy->StateIndex(), 2);
    EXPECT_EQ(Checked(), TextsOf({Cy}));
    Tree->SelectStrategy = tssOneSelect;
    Tree->Selected = Ada;
    EXPECT_EQ(Checked(), TextsOf({Ada}));
    EXPECT_EQ(Cy->StateIndex(), 2);
}

TEST_F(CheckTest, CollapsingOrDestroyingCheckedNodesTakesThemOffTheList) {
    ClickBox(Child(Ada, 1));
    ClickBox(Cy);
    ClickBox(Child(Ada, 0));
    // The checking order was 11, Cy, 10. The collapse destroys both orders, so the first and last
    // entries have to go while Cy between them stays.
    Ada->Collapse(false);
    EXPECT_EQ(Checked(), TextsOf({Cy}));
    Root()->Expand(false);
    // The node is looked up again after the root's Expand instead of going through the old
    // pointer.
    Tree->Items->Delete(Child(Root(), 2));
    EXPECT_TRUE(Checked().empty());
}

TEST_F(CheckTest, DestroyingTheSelectedNodeUnderOneSelectEmptiesTheList) {
    Tree->SelectStrategy = tssOneSelect;
    Tree->Selected = Cy;
    ASSERT_EQ(Checked().size(), 1u);
    Tree->Items->Delete(Cy);
    TList* L = Tree->Get_SelectedNodes();
    // Only addresses are compared, since Cy is gone and may not be followed. The list itself need
    // not be empty, for the tree may have selected another node in its place.
    for (int I = 0; I < L->Count(); ++I) EXPECT_NE(L->Get(I), Cy);
}

TEST_F(CheckTest, AnUncheckedBoxNodeListedUnderOneSelectLeavesTheListWhenDestroyed) {
    // Cy has an unchecked box (made under tssMultiSelect) and is listed as the selected node.
    Tree->SelectStrategy = tssOneSelect;
    Tree->Selected = Cy;
    ASSERT_EQ(Checked(), TextsOf({Cy}));
    ASSERT_EQ(Cy->StateIndex(), 1);
    // Cy's state is 1, so a clean-up that looked only at checked boxes would leave the entry
    // behind, and the space below would then ask a destroyed node for its level.
    Tree->Items->Delete(Cy);
    Tree->SelectStrategy = tssMultiSelectOnOneLevel;
    TRameloNode* Order = Child(Ada, 0);
    Tree->Selected = Order;
    Space();  // asks the list's first entry for its level
    EXPECT_EQ(Checked(), TextsOf({Order}));
}

TEST_F(CheckTest, ShiftClickAfterLeavingOneSelectEndsAndChecksTheRange) {
    Tree->SelectStrategy = tssOneSelect;
    Tree->Selected = Ada;
    ASSERT_EQ(Checked(), TextsOf({Ada}));  // listed, box unchecked
    Tree->SelectStrategy = tssMultiSelect;
    // Ada is on the list with an unchecked box, so list and marks disagree when the click comes.
    // Ada still serves as the anchor: the range runs over Bob to Cy, and Ada's box ends up checked
    // like theirs.
    ClickBox(Cy, MK_SHIFT);
    EXPECT_EQ(Checked(), TextsOf({Ada, Child(Root(), 1), Cy}));
    EXPECT_EQ(Ada->StateIndex(), 2);
}

class RightButtonTest : public CheckTest {
protected:
    void SetUp() override {
        CheckTest::SetUp();
        Tree->OnMouseDown = TMouseEvent(&Seen, &TSeen::Down);
    }
    // Sends the press straight to the tree, with no release after it.
    void RightPress(TPoint P) { Tree->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(P.X, P.Y)); }
    struct TSeen : TObject {
        int Downs = 0;
        void Down(TObject*, TMouseButton, TShiftState, int, int) { ++Downs; }
    } Seen;
};

TEST_F(RightButtonTest, WithAPopupMenuSelectsTheNodeUnderThePointerAndRecordsThePoint) {
    Tree->PopupMenu = new TPopupMenu(Form.get());
    const TPoint P = CenterOf(Cy->DisplayRect(true));
    RightPress(P);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Cy);
    EXPECT_EQ(Tree->PopupPoint().X, P.X);
    EXPECT_EQ(Tree->PopupPoint().Y, P.Y);
    // Selecting by the right button moves the datasets too, so a popup command finds customers on
    // the record under the pointer.
    EXPECT_EQ(Id(Customers), 3);
    EXPECT_EQ(Seen.Downs, 1);
    RightPress(TPoint{5, 470});  // empty space: nothing selected, the point recorded
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Cy);
    EXPECT_EQ(Tree->PopupPoint().Y, 470);
}

TEST_F(RightButtonTest, AChangingHandlerThatDestroysTheTreeEndsThePress) {
    struct TDestroysTree : TObject {
        TRameloView* Tree = nullptr;
        // Clears the member before the delete, so that a further event during the destruction
        // finds nothing to delete.
        void Changing(TObject*, TTreeNode*, bool&) { delete std::exchange(Tree, nullptr); }
    } H;
    Tree->PopupMenu = new TPopupMenu(Form.get());
    H.Tree = Tree;
    Tree->OnChanging = TTVChangingEvent(&H, &TDestroysTree::Changing);
    RightPress(CenterOf(Cy->DisplayRect(true)));
    EXPECT_EQ(H.Tree, nullptr);
    // The tree was destroyed while the press was still selecting a node. The rest of the press may
    // touch nothing of the tree and must not go on to the mouse event.
    EXPECT_EQ(Seen.Downs, 0);
    // The fixture's pointer refers to a destroyed tree, so it is cleared.
    Tree = nullptr;
}

TEST_F(RightButtonTest, WithoutAPopupMenuThePointKeepsItsValue) {
    RightPress(CenterOf(Cy->DisplayRect(true)));
    EXPECT_EQ(Tree->PopupPoint().X, 0);
    EXPECT_EQ(Tree->PopupPoint().Y, 0);
}

// Here the press is dropped as a whole: no selection, no recorded point and no mouse event,
// although a popup menu is set.
TEST_F(RightButtonTest, NoStdEventsWithAPopupMenuMakesThePressDoNothing) {
    Tree->PopupMenu = new TPopupMenu(Form.get());
    Tree->ControlStyle << csNoStdEvents;
    Tree->Selected = Ada;
    RightPress(CenterOf(Cy->DisplayRect(true)));
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Ada);
    EXPECT_EQ(Tree->PopupPoint().X, 0);
    EXPECT_EQ(Seen.Downs, 0);
}

// Ten customers side by side, for ranges.
inline const char* const TenScript = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER);
CREATE INDEX orders_by_customer ON orders (customer_id);
CREATE TABLE items (id INTEGER PRIMARY KEY, order_id INTEGER);
CREATE INDEX items_by_order ON items (order_id);
INSERT INTO customers (id, name) VALUES (0,'c0'),(1,'c1'),(2,'c2'),(3,'c3'),(4,'c4'),(5,'c5'),(6,'c6'),(7,'c7'),(8,'c8'),(9,'c9');
)";

class RangeTest : public ChainTest {
protected:
    RangeTest() : ChainTest(TenScript) {}
    void SetUp() override {
        ChainTest::SetUp();
        // Leaves only the name visible, so that the node texts are simply c0 to c9.
        for (int I = 0; I < 3; ++I) Customers->Fields[I]->SetVisible(I == 1);
        Tree->SelectStrategy = tssMultiSelect;
        Root()->Expand(false);
        // c2 is checked first and so becomes the anchor of the ranges below. c7 is a mark outside
        // those ranges, which each Shift-click has to clear.
        ClickBox(Child(Root(), 2));
        ClickBox(Child(Root(), 7));
    }
};

TEST_F(RangeTest, ShiftClickForwardChecksFromTheAnchorToTheClickedNode) {
    ClickBox(Child(Root(), 5), MK_SHIFT);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"c2", "c3", "c4", "c5"}));
    EXPECT_EQ(Child(Root(), 7)->StateIndex(), 1);
}

// The list follows the walk from the anchor upwards in the tree, so it reads c2, c1, c0 and not
// the order on screen.
TEST_F(RangeTest, ShiftClickBackwardWalksFromTheAnchorDown) {
    ClickBox(Child(Root(), 0), MK_SHIFT);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"c2", "c1", "c0"}));
}

// The range from c2 to c2 is one node, which must end checked and not be toggled off; only c7 is
// cleared.
TEST_F(RangeTest, ShiftClickOnTheAnchorLeavesItAlone) {
    ClickBox(Child(Root(), 2), MK_SHIFT);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"c2"}));
}
