// Dragging the selected node inside the tree as a user does it, through the form's input and
// the drag manager: which targets accept, what a drop moves or copies in the database, the
// copy modifier that the Ctrl key sets, drags from another control, and the edge scrolling.
#include "drag_fixture.h"

using namespace rametest;

namespace {

// The application's drag events on the tree, for drags that come from another control.
class TForeignDrag : public TObject {
public:
    std::vector<std::string> Log;
    bool Accept = true;
    void Over(TObject*, TObject*, int, int, TDragState, bool& A) {
        A = Accept;
        Log.push_back(Accept ? "over" : "refused");
    }
    void Drop(TObject*, TObject*, int, int) { Log.push_back("drop"); }
    void End(TObject*, TObject*, int, int) { Log.push_back("end"); }
};

}  // namespace

struct TAcceptCase {
    const char* Name;
    TTreeSelectStrategy Strategy;
    TTreeInsertStrategy Insert;
    bool CheckDragged;
    int Dragged, Target;  // record ids: 1-3 customers, 10-12 orders, 100-120 items; 0 the root
    bool Accept;
};

TEST_F(DragTest, TargetsAreAcceptedOnTheDraggedNodesLevelAndTheOneAboveOnly) {
    const TAcceptCase Cases[] = {
        {"an order onto another customer", tssOneSelect, tisInsert, false, 10, 3, true},
        {"an order onto another order", tssOneSelect, tisInsert, false, 10, 12, true},
        {"an order onto its own customer", tssOneSelect, tisInsert, false, 10, 1, false},
        {"an order onto itself", tssOneSelect, tisInsert, false, 10, 10, false},
        {"an order onto the root", tssOneSelect, tisInsert, false, 10, 0, false},
        {"an order onto an item", tssOneSelect, tisInsert, false, 10, 120, false},
        {"an item onto another order", tssOneSelect, tisInsert, false, 100, 12, true},
        {"an item onto another item of the last level", tssOneSelect, tisInsert, false, 100, 120, false},
        {"an item onto a customer", tssOneSelect, tisInsert, false, 100, 3, false},
        {"anything without insert", tssOneSelect, tisNoInsert, false, 10, 12, false},
        {"a checked order onto another order", tssMultiSelect, tisInsert, true, 10, 12, true},
        {"a checked order onto another customer", tssMultiSelect, tisInsert, true, 10, 3, true},
        {"a checked order onto an item", tssMultiSelect, tisInsert, true, 10, 120, false},
        {"a checked order onto its own customer", tssMultiSelect, tisInsert, true, 10, 1, false},
        {"a checked item onto another item of the last level", tssMultiSelect, tisInsert, true, 100, 120, false},
        {"an unchecked order", tssMultiSelect, tisInsert, false, 10, 12, false},
        {"a checked order without insert", tssMultiSelect, tisNoInsert, true, 10, 12, false},
    };
    for (const TAcceptCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        UseStrategy(C.Strategy);
        Tree->InsertStrategy = C.Insert;
        if (C.CheckDragged) Check({NodeOf(C.Dragged)});
        DragOnto(NodeOf(C.Dragged), NodeOf(C.Target));
        ASSERT_TRUE(TDragManager::Instance().Active());
        EXPECT_EQ(Accepted(), C.Accept);
        EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), C.Accept ? NodeOf(C.Target) : nullptr);
        Screen->HostKey(WM_KEYDOWN, VK_ESCAPE, {});
    }
    EXPECT_EQ(AllItems(), Untouched);
}

TEST_F(DragTest, ARefusedNodeTakesTheHighlightOffTheOneAcceptedBefore) {
    DragOnto(Order(10), Order(12));
    ASSERT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), Order(12));
    Mouse(WM_MOUSEMOVE, On(Customer(1)), MK_LBUTTON);
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), nullptr);
}

TEST_F(DragTest, WithNothingCheckedOneIsManyChecksTheDraggedNodeAndOneIsNotManyRefuses) {
    UseStrategy(tssMultiSelect);
    DragOnto(Order(10), Order(12));
    EXPECT_FALSE(Accepted());
    EXPECT_TRUE(Checked().empty());
    Screen->HostKey(WM_KEYDOWN, VK_ESCAPE, {});

    Tree->SelectBehaviour = tsbOneisMany;
    DragOnto(Order(10), Root());
    EXPECT_TRUE(Checked().empty()) << "the root, the node itself or its parent checks nothing";
    // A record node of another level checks it too, though the drag is refused there.
    Mouse(WM_MOUSEMOVE, On(Item(120)), MK_LBUTTON);
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(Checked(), TextsOf({Order(10)}));
    Mouse(WM_MOUSEMOVE, On(Order(12)), MK_LBUTTON);
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(Checked(), TextsOf({Order(10)}));
    Screen->HostKey(WM_KEYDOWN, VK_ESCAPE, {});
    EXPECT_EQ(Order(10)->StateIndex(), 2) << "the check mark stays after a cancelled drag";

    // Another node checked already: the dragged node is not taken, and the drag is refused.
    Tree->Execute_Action(Root(), tvpClearSelect);
    Check({Customer(2)});
    DragOnto(Order(10), Order(12));
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(Order(10)->StateIndex(), 1);
}

TEST_F(DragTest, ADropMovesTheDraggedRecordUnderTheTargetsRecord) {
    Drag(Item(100), Order(12));
    EXPECT_EQ(Log.Take(), "ask 12, +cut, node 100>12, refresh 10, refresh 12, -cut");
    EXPECT_EQ(AllItems(), "100:12:Tea,101:10:Cups,102:10:Tray,120:12:Jam");
    EXPECT_EQ(Ids(Order(12)), "100,120");
    EXPECT_EQ(Ids(Order(10)), "101,102");
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), nullptr);
    EXPECT_FALSE(TDragManager::Instance().Active());
}

TEST_F(DragTest, ADropOnTheSameLevelMovesTheDraggedNodesChildren) {
    Drag(Order(10), Order(12));
    EXPECT_EQ(ItemsOf(12), "100,101,102,120");
    EXPECT_EQ(ItemsOf(10), "");
    EXPECT_EQ(Column("SELECT id || ':' || customer_id AS c FROM orders ORDER BY id"), "10:1,11:1,12:3");
}

TEST_F(DragTest, UnderMultiSelectADropMovesEveryCheckedRecord) {
    UseStrategy(tssMultiSelect);
    Check({Item(100), Item(102)});
    Drag(Item(102), Order(11));
    EXPECT_EQ(AllItems(), "100:11:Tea,101:10:Cups,102:11:Tray,120:12:Jam");
    EXPECT_TRUE(Checked().empty());
}

// A checked node is one of the records a drop writes: dropping onto it would write its own
// children under it (a copy duplicating them), not the record dragged.
TEST_F(DragTest, RegressionADropOntoACheckedNodeIsRefused) {
    UseStrategy(tssMultiSelect);
    Check({Order(10), Item(120)});
    for (const bool Copy : {true, false}) {
        SCOPED_TRACE(Copy ? "copy" : "move");
        DragOnto(Item(120), Order(10));
        if (Copy) Ctrl(true);
        Mouse(WM_MOUSEMOVE, On(Order(10)), MK_LBUTTON);
        EXPECT_FALSE(Accepted());
        Release(Order(10));
        if (Copy) Ctrl(false);
        EXPECT_EQ(Log.Take(), "");
        EXPECT_EQ(AllItems(), Untouched);
    }
}

TEST_F(DragTest, TheCopyModifierFollowsTheCtrlKeyDuringTheDrag) {
    struct TCase {
        const char* Name;
        std::vector<bool> Keys;  // Ctrl down (true) or up (false), in turn, while dragging
        bool Copies;
    };
    const TCase Cases[] = {
        {"no key", {}, false},
        {"Ctrl held", {true}, true},
        {"Ctrl pressed and released", {true, false}, false},
        {"Ctrl pressed again", {true, false, true}, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Before = Db.Scalar("SELECT count(*) FROM items");
        DragOnto(Item(101), Order(12));
        for (bool Down : C.Keys) Ctrl(Down);
        EXPECT_EQ(Tree->CopyModifier(), C.Copies);
        Release(Order(12));
        if (C.Copies) {
            EXPECT_EQ(Tree->CopiedCount(), 1);
            EXPECT_EQ(Db.Scalar("SELECT count(*) FROM items"), std::to_string(std::stoi(Before) + 1));
            EXPECT_EQ(Db.Scalar("SELECT count(*) FROM items WHERE order_id = 10 AND product = 'Cups'"), "1");
        } else {
            EXPECT_EQ(Tree->MovedCount(), 1);
            EXPECT_EQ(Db.Scalar("SELECT count(*) FROM items WHERE order_id = 10 AND product = 'Cups'"), "0");
            Db.Exec("UPDATE items SET order_id = 10 WHERE id = 101");
            Tree->FullExpandv2(nullptr);
        }
        if (Tree->CopyModifier()) Ctrl(false);
    }
    EXPECT_EQ(Column("SELECT order_id || product AS c FROM items WHERE product = 'Cups' ORDER BY id"),
              "10Cups,12Cups,12Cups");
}

TEST_F(DragTest, ADropNeverPutsACheckedRecordUnderItsOwnDescendant) {
    // Ada is checked first, then one of her items; dropping the item onto Ada's other order
    // moves the item, and Ada stays Ada's.
    UseStrategy(tssMultiSelect);
    Check({Customer(1), Item(100)});
    DragOnto(Item(100), Order(11));
    EXPECT_TRUE(Accepted());
    Release(Order(11));
    EXPECT_EQ(AllItems(), "100:11:Tea,101:10:Cups,102:10:Tray,120:12:Jam");
    EXPECT_EQ(Column("SELECT id || ':' || customer_id AS c FROM orders ORDER BY id"), "10:1,11:1,12:3");
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM customers"), "3");
}

TEST_F(DragTest, TheDropRuleActsOnlyOnTargetsAMoveCanUse) {
    // Drop messages sent straight to the tree, as a drag manager whose drag-over answer is
    // out of date would send them.
    struct TCase {
        const char* Name;
        TTreeSelectStrategy Strategy;
        TTreeInsertStrategy Insert;
        int Target;
        bool Writes;
    };
    const TCase Cases[] = {
        {"the root", tssOneSelect, tisInsert, 0, false},
        {"the dragged node", tssOneSelect, tisInsert, 100, false},
        {"its parent", tssOneSelect, tisInsert, 10, false},
        {"a customer, two levels up", tssOneSelect, tisInsert, 3, false},
        {"a last-level item, which has no level below", tssOneSelect, tisInsert, 120, false},
        {"without insert", tssOneSelect, tisNoInsert, 12, false},
        {"an unchecked item under multi-select", tssMultiSelect, tisInsert, 12, false},
        {"another order", tssOneSelect, tisInsert, 12, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Tree->SelectStrategy = C.Strategy;
        Tree->InsertStrategy = C.Insert;
        Tree->Selected = Item(100);
        const TPoint P = CenterOf(NodeOf(C.Target)->DisplayRect(true));
        TDragRec Drop{dmDragDrop, Tree, P.X, P.Y, false};
        Log.Entries.clear();
        Tree->Perform(CM_DRAG, 0, reinterpret_cast<LPARAM>(&Drop));
        EXPECT_EQ(Log.Take().empty(), !C.Writes);
        EXPECT_EQ(AllItems(), C.Writes ? "100:12:Tea,101:10:Cups,102:10:Tray,120:12:Jam" : Untouched);
    }
}

TEST_F(DragTest, ADragFromAnotherControlIsLeftToTheApplication) {
    TForeignDrag App;
    Tree->OnDragOver = TDragOverEvent(&App, &TForeignDrag::Over);
    Tree->OnDragDrop = TDragDropEvent(&App, &TForeignDrag::Drop);
    Tree->Height = 64;  // a vertical range, so that the bottom edge would scroll
    Tree->Selected = Item(100);
    Bin->DragMode = dmAutomatic;
    Mouse(WM_LBUTTONDOWN, {400, 100}, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, On(Customer(1)), MK_LBUTTON);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), Customer(1)) << "the application accepted it";
    App.Accept = false;
    Mouse(WM_MOUSEMOVE, Tree->ClientToScreen({40, 60}), MK_LBUTTON);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), Customer(1)) << "no clearing of the tree's own";
    App.Accept = true;
    Mouse(WM_MOUSEMOVE, On(Customer(1)), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, On(Customer(1)), 0);
    EXPECT_EQ(App.Log, (std::vector<std::string>{"over", "refused", "over", "drop"}));
    EXPECT_EQ(View->TakeScrolls(), "");
    EXPECT_EQ(Log.Take(), "");
    EXPECT_EQ(AllItems(), Untouched);
}

TEST_F(DragTest, EveryDragEndLeavesNoDropTargetAndARepaintedTree) {
    TForeignDrag App;
    Tree->OnEndDrag = TEndDragEvent(&App, &TForeignDrag::End);
    DragOnto(Item(100), Order(12));
    ASSERT_NE(static_cast<TTreeNode*>(Tree->DropTarget), nullptr);
    Host.Host.ResetCounts();
    Screen->HostKey(WM_KEYDOWN, VK_ESCAPE, {});
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), nullptr);
    EXPECT_GT(Host.Host.UpdateCount(Tree), 0);
    EXPECT_EQ(App.Log, std::vector<std::string>{"end"});
    EXPECT_EQ(AllItems(), Untouched);
}

TEST_F(DragTest, AFailingDropStillEndsTheDragAndClearsItsTarget) {
    Db.Exec("CREATE TRIGGER fixed BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'items stay'); END");
    TForeignDrag App;
    Tree->OnEndDrag = TEndDragEvent(&App, &TForeignDrag::End);
    DragOnto(Item(100), Order(12));
    EXPECT_THROW(Release(Order(12)), EDatabaseError);
    EXPECT_EQ(App.Log, std::vector<std::string>{"end"});
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->DropTarget), nullptr);
    EXPECT_FALSE(TDragManager::Instance().Active());
    EXPECT_EQ(AllItems(), Untouched);
}

namespace {
// Destroys the tree from one of its events.
class TTreeKiller : public TObject {
public:
    TRameloView* Victim = nullptr;
    void Veto(TObject*, TRameloNode*, TRameloViewAction, bool&) { delete std::exchange(Victim, nullptr); }
    void End(TObject*, TObject*, int, int) { delete std::exchange(Victim, nullptr); }
};
}  // namespace

TEST_F(DragTest, AHandlerThatDestroysTheTreeEndsTheDragQuietly) {
    for (bool AtEnd : {false, true}) {
        SCOPED_TRACE(AtEnd ? "OnEndDrag" : "OnTreeViewAction");
        if (!Tree) {
            Tree = View = MakeTree<TDragView>();
            Tree->Parent = Screen;
            Tree->InsertStrategy = tisInsert;
            Tree->DragMode = dmAutomatic;
            Tree->FullExpandv2(nullptr);
        }
        TTreeKiller Killer;
        Killer.Victim = Tree;
        if (AtEnd)
            Tree->OnEndDrag = TEndDragEvent(&Killer, &TTreeKiller::End);
        else
            Tree->OnTreeViewAction = TTreeViewActionEvent(&Killer, &TTreeKiller::Veto);
        const TPoint Target = On(Order(12));
        DragOnto(Item(100), Order(12));
        Mouse(WM_LBUTTONUP, Target, 0);
        EXPECT_EQ(Killer.Victim, nullptr);
        EXPECT_FALSE(TDragManager::Instance().Active());
        EXPECT_EQ(AllItems(), AtEnd ? "100:12:Tea,101:10:Cups,102:10:Tray,120:12:Jam" : Untouched);
        Tree = View = nullptr;
    }
}

// The edge scrolling, on trees sized to have one scroll range or the other.
class EdgeScrollTest : public DragTest {
protected:
    // Moves the mouse, no button held, to a client point of the tree.
    std::string MoveTo(int X, int Y) {
        Tree->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(X, Y));
        return View->TakeScrolls();
    }
    bool HasRange(int Bar) {
        int Min = 0, Max = 0;
        GetScrollRange(Tree->Handle, Bar, &Min, &Max);
        return Min != Max;
    }
};

TEST_F(EdgeScrollTest, ATallTreeScrollsALineAtTheTopAndBottomAndAPageAtTheSides) {
    Tree->SetBounds(0, 0, 320, 64);
    ASSERT_TRUE(HasRange(SB_VERT));
    ASSERT_FALSE(HasRange(SB_HORZ));
    // The margin is half the font's height, 8; the vertical range narrows the bottom edge.
    EXPECT_EQ(MoveTo(100, 7), "up");
    EXPECT_EQ(MoveTo(100, 8), "");
    EXPECT_EQ(MoveTo(100, 40), "");
    EXPECT_EQ(MoveTo(100, 41), "down");
    EXPECT_EQ(MoveTo(7, 30), "left");
    EXPECT_EQ(MoveTo(312, 30), "");
    EXPECT_EQ(MoveTo(313, 30), "right");
    EXPECT_EQ(MoveTo(0, 63), "down left");
    EXPECT_EQ(Tree->GetTopItem(), Order(10)) << "two lines down from the root";
}

TEST_F(EdgeScrollTest, AWideTreeNarrowsTheRightEdgeByItsHorizontalRange) {
    Tree->SetBounds(0, 0, 96, 320);
    ASSERT_FALSE(HasRange(SB_VERT));
    ASSERT_TRUE(HasRange(SB_HORZ));
    EXPECT_EQ(MoveTo(40, 312), "");
    EXPECT_EQ(MoveTo(40, 313), "down");
    EXPECT_EQ(MoveTo(72, 100), "");
    EXPECT_EQ(MoveTo(73, 100), "right");
    EXPECT_GT(GetScrollPos(Tree->Handle, SB_HORZ), 0);
}

TEST_F(EdgeScrollTest, TheMarginIsHalfTheFontHeightWhateverItsSign) {
    Tree->SetBounds(0, 0, 320, 64);
    for (auto [Height, Margin] : {std::pair{-11, 5}, std::pair{13, 6}}) {
        SCOPED_TRACE(Height);
        Tree->Font->Height = Height;
        EXPECT_EQ(MoveTo(100, Margin - 1), "up");
        EXPECT_EQ(MoveTo(100, Margin), "");
    }
}

TEST_F(EdgeScrollTest, ADragScrollsOneStepPerNotificationAndNothingWithoutAutoScroll) {
    Tree->SetBounds(0, 0, 320, 64);
    DragOnto(Customer(1), Order(10));
    View->Scrolls.clear();
    Mouse(WM_MOUSEMOVE, Tree->ClientToScreen({100, 60}), MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, Tree->ClientToScreen({101, 60}), MK_LBUTTON);
    EXPECT_EQ(View->TakeScrolls(), "down down");
    Screen->HostKey(WM_KEYDOWN, VK_ESCAPE, {});
    Tree->SetTopItem(Root());
    View->Scrolls.clear();

    Tree->AutoScroll = false;
    EXPECT_EQ(MoveTo(100, 0), "");
    EXPECT_EQ(MoveTo(319, 63), "");
    DragOnto(Customer(1), Order(10));
    Mouse(WM_MOUSEMOVE, Tree->ClientToScreen({100, 60}), MK_LBUTTON);
    EXPECT_EQ(View->TakeScrolls(), "");
}
