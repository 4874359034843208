// The popup actions on the sales chain: the set offered at the node under the last right
// press, each action run on a node, and the pending cut or copy that a paste carries out,
// checked against the database through a connection of its own.
#include <vcl/menus.h>

#include "drag_fixture.h"

using namespace rametest;

// Fixture for the popup actions, which a test either runs straight on a node through Run or, like
// a user, at the point of the last right press. The tree starts without check boxes, so a test
// that checks nodes calls UseStrategy first. That rebuilds the tree, so nodes are looked up again
// by record id after it and no node pointer is kept across it.
class ActionsTest : public DragTest {
protected:
    void SetUp() override {
        // The base SetUp replaces the tree, so the menu has to be attached after it.
        DragTest::SetUp();
        Tree->PopupMenu = new TPopupMenu(Form.get());
    }
    // A right press at a client point of the tree: the popup point, and the node there selected.
    void RightPress(TPoint P) { Tree->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(P.X, P.Y)); }
    void RightPress(const TTreeNode* N) { RightPress(CenterOf(N->DisplayRect(true))); }
    // Fully expanded, the tree shows 11 rows (root, 3 customers, 3 orders, 4 items). The point
    // must stay under the last of them and still inside the tree, which is 480 high.
    static constexpr TPoint BelowTheRows{100, 400};
    // Bypasses the menu and the popup point, so an action can be run even where the menu would not
    // offer it.
    void Run(TRameloNode* N, TRameloViewAction A) { Tree->Execute_Action(N, A); }
};

TEST_F(ActionsTest, TheOfferedSetDependsOnTheNodeTheStrategyInsertAndThePendingAction) {
    using A = TRameloViewActions;
    struct TCase {
        const char* Name;
        TTreeSelectStrategy Strategy;
        TTreeInsertStrategy Insert;
        std::vector<int> Checked;
        TRameloViewAction Pending;
        int At;  // a record id as in NodeOf, or -1 for no node
        A Expected;
    };
    const A Records{tvpDeleteSelect, tvpCutSelect, tvpCopySelect};
    const A Checks{tvpChangeSelect, tvpRefreshSelect};
    const TCase Cases[] = {
        {"multi: no node", tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, -1, A{tvpClearSelect}},
        {"multi: the root", tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, 0, A{tvpClearSelect, tvpCollapseNode}},
        {"multi: a customer, two levels above the checked items",
         tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, 1, A{tvpClearSelect, tvpCollapseNode} + Checks + Records},
        {"multi: an order without items",
         tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, 11,
         A{tvpClearSelect, tvpExpandNode, tvpPasteSelect} + Checks + Records},
        // Moving records under the record they are under already would change nothing.
        {"multi: the checked items' own order",
         tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, 10, A{tvpClearSelect, tvpCollapseNode} + Checks + Records},
        {"multi: the checked items' own order, for a copy",
         tssMultiSelect, tisInsert, {100, 101}, tvpCopySelect, 10,
         A{tvpClearSelect, tvpCollapseNode, tvpPasteSelect} + Checks + Records},
        {"multi: an unchecked item on the last level",
         tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, 102, A{tvpClearSelect, tvpExpandNode} + Checks + Records},
        {"multi: a checked item",
         tssMultiSelect, tisInsert, {100, 101}, tvpCutSelect, 100, A{tvpClearSelect, tvpExpandNode} + Checks + Records},
        {"multi: nothing pending",
         tssMultiSelect, tisInsert, {100}, tvpNoAction, 11, A{tvpClearSelect, tvpExpandNode} + Checks + Records},
        {"multi: no insert",
         tssMultiSelect, tisNoInsert, {100}, tvpCutSelect, 11, A{tvpClearSelect, tvpExpandNode} + Checks},
        {"multi: nothing checked", tssMultiSelect, tisInsert, {}, tvpCutSelect, 11, A{tvpExpandNode} + Checks},
        {"one level: an order while an item is checked",
         tssMultiSelectOnOneLevel, tisInsert, {100}, tvpCopySelect, 11,
         A{tvpClearSelect, tvpExpandNode, tvpPasteSelect} + Records},
        {"last level: a customer",
         tssMultiSelectOnLast, tisInsert, {100}, tvpCopySelect, 3, A{tvpClearSelect, tvpCollapseNode} + Records},
        {"one select: no node", tssOneSelect, tisInsert, {}, tvpCutSelect, -1, A{}},
        {"one select: the root, selected", tssOneSelect, tisInsert, {}, tvpCutSelect, 0, A{tvpCollapseNode}},
        // What was cut is the root, selected at the cut, which has no record to paste.
        {"one select: an order, selected",
         tssOneSelect, tisInsert, {}, tvpCutSelect, 10, A{tvpCollapseNode} + Records},
        {"one select: an item of the last level, selected",
         tssOneSelect, tisInsert, {}, tvpCutSelect, 100, A{tvpExpandNode} + Records},
        {"one select: no insert", tssOneSelect, tisNoInsert, {}, tvpCutSelect, 10, A{tvpCollapseNode}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        UseStrategy(C.Strategy);
        Tree->InsertStrategy = C.Insert;
        for (int Id : C.Checked) Check({NodeOf(Id)});
        // A paste onto the root writes nothing and leaves nothing pending.
        Run(Root(), C.Pending == tvpNoAction ? tvpPasteSelect : C.Pending);
        if (C.At < 0)
            RightPress(BelowTheRows);
        else
            RightPress(NodeOf(C.At));
        EXPECT_EQ(Tree->Get_TreeViewActions().Raw(), C.Expected.Raw());
    }
    // Paste, clear, check, refresh, expand, cut, copy, delete: bits 6, 8, 7, 9, 1, 4, 5, 3.
    UseStrategy(tssMultiSelect);
    Tree->InsertStrategy = tisInsert;
    Check({Item(100)});
    RightPress(Order(11));
    EXPECT_EQ(Tree->Get_TreeViewActions().Raw(), 64 + 256 + 128 + 512 + 2 + 16 + 32 + 8);
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpCutSelect) << "asking changes nothing";

    // Under the tag strategy only the orders, of a tagged table, take check marks.
    Orders->Tag = 1;
    UseStrategy(tssMultiSelectOnTag);
    Check({Order(10)});
    RightPress(Order(12));
    EXPECT_EQ(Tree->Get_TreeViewActions().Raw(),
              (TRameloViewActions{tvpClearSelect, tvpCollapseNode, tvpChangeSelect, tvpRefreshSelect, tvpDeleteSelect,
                                  tvpCutSelect, tvpCopySelect, tvpPasteSelect})
                  .Raw());
    RightPress(Item(120));
    EXPECT_EQ(Tree->Get_TreeViewActions().Raw(),
              (TRameloViewActions{tvpClearSelect, tvpExpandNode, tvpDeleteSelect, tvpCutSelect, tvpCopySelect}).Raw());
}

TEST_F(ActionsTest, UnderOneSelectTheRootAsSelectionOffersNothingToDeleteMoveOrCopy) {
    // A refused change leaves the root selected while the popup point lies on a record node.
    vcltest::TTreeEvents Refusing;
    Refusing.Attach(Tree);
    Refusing.RefuseChange = {std::string(Order(10)->Text())};
    Tree->Selected = Root();
    RightPress(Order(10));
    ASSERT_EQ(static_cast<TTreeNode*>(Tree->Selected), Root());
    // Insert is on and the press hit a record node, so it is the selected root alone that keeps
    // delete, cut and copy out.
    EXPECT_EQ(Tree->Get_TreeViewActions().Raw(), TRameloViewActions{tvpCollapseNode}.Raw());
}

TEST_F(ActionsTest, ANullNodeOrNoActionDoesNothing) {
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    // The pending cut and the checked item are there to be lost: a clear, copy or paste that
    // ignored the null node would show in the checks below.
    Run(Root(), tvpCutSelect);
    for (int A = tvpNoAction; A <= tvpInsertNew; ++A) Run(nullptr, static_cast<TRameloViewAction>(A));
    Run(Order(11), tvpNoAction);
    EXPECT_EQ(Log.Take(), "");
    EXPECT_EQ(Checked(), TextsOf({Item(100)}));
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpCutSelect);
    EXPECT_EQ(AllItems(), Untouched);
}

TEST_F(ActionsTest, ExpandCollapseAndInsertNewReadTheRecordsAfresh) {
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    Run(Order(10), tvpCollapseNode);
    EXPECT_EQ(Order(10)->Count(), 0);
    EXPECT_TRUE(Checked().empty());
    // Written through the fixture's own connection, so the tree can show these rows only by
    // reading the tables again.
    Db.Exec("INSERT INTO items VALUES (103, 10, 'Pot', 1), (130, 12, 'Bun', 6)");
    Run(Order(10), tvpExpandNode);
    EXPECT_EQ(Ids(Order(10)), "100,101,102,103");
    // Adds no record of its own: the order is read again and left expanded, which brings in item
    // 130.
    Run(Order(12), tvpInsertNew);
    EXPECT_EQ(Ids(Order(12)), "120,130");
    EXPECT_TRUE(Order(12)->Expanded());
}

TEST_F(ActionsTest, DeleteWorksOnTheCheckedRecordsWhateverTheNodeAndTheInsertStrategy) {
    UseStrategy(tssMultiSelect);
    Tree->InsertStrategy = tisNoInsert;
    Check({Item(100), Item(120)});
    // Customer 2 has no part in the delete. The checked list alone decides, and the count of 3
    // customers below shows that the node's own record stays. The menu would not offer delete
    // under tisNoInsert, but running it directly works.
    Run(Customer(2), tvpDeleteSelect);
    EXPECT_EQ(AllItems(), "101:10:Cups,102:10:Tray");
    EXPECT_EQ(Tree->DeletedCount(), 2);
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM customers"), "3");
}

TEST_F(ActionsTest, CutThenPasteMovesOnceAndLeavesNothingPending) {
    UseStrategy(tssMultiSelect);
    Check({Item(100), Item(101)});
    Run(Item(100), tvpCutSelect);
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpCutSelect);
    EXPECT_EQ(AllItems(), Untouched) << "a cut writes nothing";
    Run(Order(11), tvpPasteSelect);
    // The cut itself logs nothing; all of this comes from the paste. The checked list is worked
    // from its end, so 101 goes before 100, and the old and new parents are refreshed only after
    // both records have moved.
    EXPECT_EQ(Log.Take(), "ask 11, +cut, node 101>11, node 100>11, refresh 10, refresh 11, -cut");
    EXPECT_EQ(ItemsOf(11), "100,101");
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpNoAction);
    // With a record checked, only the missing pending action can stop the second paste, which does
    // not even ask.
    Check({Item(102)});
    Run(Order(11), tvpPasteSelect);
    EXPECT_EQ(Log.Take(), "");
    EXPECT_EQ(ItemsOf(10), "102");
}

TEST_F(ActionsTest, TheLastCutOrCopyDecidesWhatThePasteDoes) {
    UseStrategy(tssMultiSelect);
    Check({Item(120)});
    // Cut and copy take their records from the checked list, so the root serves as well as any
    // node here.
    Run(Root(), tvpCopySelect);
    Run(Root(), tvpCutSelect);
    Run(Order(11), tvpPasteSelect);
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(AllItems(), "100:10:Tea,101:10:Cups,102:10:Tray,120:11:Jam");

    Check({Item(120)});
    Run(Root(), tvpCutSelect);
    Run(Root(), tvpCopySelect);
    Run(Order(12), tvpPasteSelect);
    EXPECT_EQ(Tree->CopiedCount(), 1);
    // The original stays in order 11 and the copy, under a higher id, lands in order 12, hence
    // this sequence.
    EXPECT_EQ(Column("SELECT order_id || product AS c FROM items WHERE product = "
                     "'Jam' ORDER BY id"),
              "11Jam,12Jam");
}

// Under tssOneSelect the right press that opens the menu for a paste selects the node pasted
// on; what the paste carries out is the record selected at the cut or copy, once, and when
// that node is gone by then it writes nothing and says so.
TEST_F(ActionsTest, RegressionUnderOneSelectAPasteCarriesOutTheRecordCutOrCopied) {
    RightPress(Item(100));
    Tree->Execute_PopupMenu(tvpCopySelect);
    RightPress(Order(11));
    EXPECT_TRUE(Tree->Get_TreeViewActions().Contains(tvpPasteSelect));
    Tree->Execute_PopupMenu(tvpPasteSelect);
    EXPECT_EQ(Tree->CopiedCount(), 1);
    EXPECT_EQ(Column("SELECT order_id || ':' || product AS c FROM items ORDER BY id"),
              "10:Tea,10:Cups,10:Tray,12:Jam,11:Tea");

    RightPress(Item(101));
    Tree->Execute_PopupMenu(tvpCutSelect);
    RightPress(Order(12));
    Tree->Execute_PopupMenu(tvpPasteSelect);
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(ItemsOf(12), "101,120");
    EXPECT_EQ(ItemsOf(10), "100,102");

    // The node cut goes with its parent's refresh before the paste.
    RightPress(Item(102));
    Tree->Execute_PopupMenu(tvpCutSelect);
    Order(10)->Refresh();
    RightPress(Order(11));
    EXPECT_FALSE(Tree->Get_TreeViewActions().Contains(tvpPasteSelect));
    EXPECT_EQ(Tree->Check_Action(Order(11), tvpPasteSelect).Reason,
              "The record that was cut or copied is no longer in the tree");
    Log.Answer = daRetry;
    Log.Entries.clear();
    Tree->Execute_PopupMenu(tvpPasteSelect);
    EXPECT_EQ(Log.Take(), "error 11");
    EXPECT_EQ(Log.Offered.Message, "The record that was cut or copied is no longer in the tree");
    EXPECT_EQ(ItemsOf(10), "100,102");
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpNoAction);
}

// What the tree offers, less what would fail, with the reason in words.
TEST_F(ActionsTest, CheckActionTellsWhatCanSucceedAndWhyNot) {
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    Run(Root(), tvpCutSelect);
    EXPECT_TRUE(Tree->Check_Action(Order(11), tvpPasteSelect));
    EXPECT_TRUE(Tree->Check_Action(Order(11), tvpDeleteSelect));
    EXPECT_EQ(Tree->Check_Action(Order(10), tvpPasteSelect).Reason, "The records are under '10 1 2026-01-05 30.5' already");
    EXPECT_EQ(Tree->Check_Action(Item(101), tvpPasteSelect).Reason, "'101 10 Cups 4' is on the last level: no records go under it");
    EXPECT_EQ(Tree->Check_Action(nullptr, tvpDeleteSelect).Reason, "There is no node there");

    // Ordered by its link field without a named index, the items level cannot be written.
    Items->IndexFieldNames = "order_id";
    EXPECT_EQ(Tree->Check_Action(Order(11), tvpPasteSelect).Reason,
              "Table 'items' is not ordered by a named index of its link fields (id): its records cannot be moved");
    EXPECT_FALSE(Tree->Check_Action(Order(11), tvpCutSelect));
    Items->IndexName = "items_by_order";

    // A read-only table can be neither written nor have its records deleted.
    Items->Close();
    Items->ReadOnly = true;
    Items->Open();
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    Run(Root(), tvpCopySelect);
    EXPECT_EQ(Tree->Check_Action(Order(11), tvpDeleteSelect).Reason, "Cannot modify Items: it is read-only");
    EXPECT_EQ(Tree->Check_Action(Order(11), tvpPasteSelect).Reason, "Cannot modify Items: it is read-only");
    EXPECT_EQ(AllItems(), Untouched) << "asking writes nothing";

    // A query level is read, not written, by a move or copy; a live one can lose records.
    ItemsAsQuery();
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    Run(Root(), tvpCutSelect);
    EXPECT_EQ(Tree->Check_Action(Order(11), tvpPasteSelect).Reason, "ItemsQuery is not a table: its records cannot be moved");
    EXPECT_TRUE(Tree->Check_Action(Order(11), tvpDeleteSelect));
}

TEST_F(ActionsTest, APasteWithNothingPendingWritesNothing) {
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    Run(Order(11), tvpPasteSelect);
    EXPECT_EQ(Log.Take(), "");
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpNoAction);
    EXPECT_EQ(AllItems(), Untouched);
}

TEST_F(ActionsTest, APasteWhoseMoveFailsKeepsThePendingCutForAnotherTry) {
    UseStrategy(tssMultiSelect);
    // Makes the engine refuse the update that a move needs. The log answers database errors with
    // daFail, and the exception reaches the caller of the paste.
    Db.Exec(
        "CREATE TRIGGER fixed BEFORE UPDATE ON items BEGIN SELECT "
        "RAISE(ABORT, 'items stay'); END");
    Check({Item(100)});
    Run(Root(), tvpCutSelect);
    EXPECT_THROW(Run(Order(11), tvpPasteSelect), EDatabaseError);
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpCutSelect);
    EXPECT_EQ(AllItems(), Untouched);
    Db.Exec("DROP TRIGGER fixed");
    Check({Item(100)});
    // No second cut is run: the one kept from the failed try is carried out and only now used up.
    Run(Order(11), tvpPasteSelect);
    EXPECT_EQ(ItemsOf(11), "100");
    EXPECT_EQ(Tree->PendingClipboardAction(), tvpNoAction);
}

TEST_F(ActionsTest, ChangeSelectTogglesOnlyWhereTheStrategyLetsTheNodeBeChecked) {
    UseStrategy(tssMultiSelect);
    Run(Order(11), tvpChangeSelect);
    EXPECT_EQ(Checked(), TextsOf({Order(11)}));
    Run(Order(11), tvpChangeSelect);
    EXPECT_TRUE(Checked().empty());

    UseStrategy(tssMultiSelectOnOneLevel);
    Check({Item(100)});
    // The checked item ties the strategy to the items' level, so an order cannot join it.
    Run(Order(11), tvpChangeSelect);
    EXPECT_EQ(Checked(), TextsOf({Item(100)}));

    UseStrategy(tssOneSelect);
    Run(Order(11), tvpChangeSelect);
    // An index of -1 means the node has no check box at all, unlike 1, the empty box.
    EXPECT_EQ(Order(11)->StateIndex(), -1);
}

TEST_F(ActionsTest, ClearSelectEndsAlsoWithEntriesThatCanNoLongerBeUnchecked) {
    struct TCase {
        const char* Name;
        // Runs after the boxes are checked and before the clear, so that the list holds nodes
        // whose boxes the tree may no longer let change.
        void (*Change)(TRameloView*);
    };
    const TCase Cases[] = {
        {"nothing changed", [](TRameloView*) {}},
        {"the state images removed", [](TRameloView* T) { T->StateImages = nullptr; }},
        {"a strategy under which items get no box", [](TRameloView* T) { T->SelectStrategy = tssMultiSelectOnTag; }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Undoes the case that removed the images. It comes before UseStrategy because nodes get
        // their boxes when they are built.
        Tree->StateImages = Boxes;
        UseStrategy(tssMultiSelect);
        Check({Item(100), Order(11), Item(120)});
        C.Change(Tree);
        // A clear that merely toggled boxes until the list was empty would never end in the last
        // two cases.
        Run(Root(), tvpClearSelect);
        EXPECT_TRUE(Checked().empty());
        // Index 1 is the second glyph of Boxes, "[]", the unchecked box.
        for (TRameloNode* N : {Item(100), Order(11), Item(120)}) EXPECT_EQ(N->StateIndex(), 1);
    }
    UseStrategy(tssOneSelect);
    Tree->Selected = Order(11);
    Run(Root(), tvpClearSelect);
    EXPECT_EQ(Checked(), TextsOf({Order(11)})) << "nothing to clear under one select";
}

TEST_F(ActionsTest, RefreshSelectRefreshesEachCheckedNodeOnceWhileTheListShrinks) {
    UseStrategy(tssMultiSelect);
    // Refreshing order 10 discards item 100, checked before it: the list shrinks by one, and
    // item 120, at its end, is refreshed all the same.
    Check({Item(100), Order(10), Item(120)});
    Db.Exec("INSERT INTO items VALUES (103, 10, 'Pot', 1)");
    Run(Root(), tvpRefreshSelect);
    EXPECT_EQ(Log.Take(), "refresh 100, refresh 10, refresh 120");
    // Item 100 was built anew with the children of order 10 and comes back unchecked.
    EXPECT_EQ(Checked(), TextsOf({Order(10), Item(120)}));
    EXPECT_EQ(Ids(Order(10)), "100,101,102,103");

    Run(Root(), tvpClearSelect);
    Run(Root(), tvpRefreshSelect);
    EXPECT_EQ(Log.Take(), "") << "an empty list refreshes nothing";
}

namespace {
// Destroys a node or the whole tree from one of the tree's events, once.
class TDestroyer : public TObject {
public:
    TTreeNode* Node = nullptr;
    TRameloView* Tree = nullptr;
    void Fire(TObject*, TRameloViewAction, bool BeginPhase) {
        // The pointer is emptied before the delete, so a notification raised during it or later
        // cannot delete the node twice.
        if (BeginPhase && Node) std::exchange(Node, nullptr)->Delete();
    }
    // Deletes the tree while it is still inside its own event, so the code that raised the event
    // must not touch the tree afterwards.
    void Veto(TObject*, TRameloNode*, TRameloViewAction, bool&) { delete std::exchange(Tree, nullptr); }
};
}  // namespace

TEST_F(ActionsTest, AHandlerThatDestroysACheckedNodeOrTheTreeStopsNothingElse) {
    UseStrategy(tssMultiSelect);
    Check({Order(10), Item(120)});
    TDestroyer D;
    D.Node = Order(12);  // with it goes item 120, still waiting in the list
    // Takes the place of the log's own handler, so only the refreshes logged by the tree itself
    // still reach Log.
    Tree->OnFireAction = TFireActionEvent(&D, &TDestroyer::Fire);
    Run(Root(), tvpRefreshSelect);
    EXPECT_EQ(Log.Take(), "refresh 10");
    EXPECT_EQ(Checked(), TextsOf({Order(10)}));

    D.Tree = Tree;
    Tree->OnTreeViewAction = TTreeViewActionEvent(&D, &TDestroyer::Veto);
    Run(Root(), tvpCutSelect);
    // The cut before it does not raise OnTreeViewAction; the paste does, and the tree is gone
    // before any record is moved.
    Run(Order(11), tvpPasteSelect);
    EXPECT_EQ(D.Tree, nullptr);
    // Both pointers referred to the destroyed tree. The check after this reads through Db alone.
    Tree = View = nullptr;
    EXPECT_EQ(AllItems(), Untouched);
}

TEST_F(ActionsTest, ThePopupMenuActsOnTheNodeAtThePopupPointAndOnNothingElsewhere) {
    UseStrategy(tssMultiSelect);
    Check({Item(100)});
    RightPress(BelowTheRows);
    // Item 100 is checked and a delete run on any node would remove it, but the popup point has no
    // node under it, so nothing is run.
    Tree->Execute_PopupMenu(tvpDeleteSelect);
    Tree->Execute_PopupMenu(tvpCollapseNode);
    EXPECT_EQ(Log.Take(), "");
    EXPECT_EQ(AllItems(), Untouched);

    RightPress(Order(10));
    Tree->Execute_PopupMenu(tvpCollapseNode);
    EXPECT_EQ(Order(10)->Count(), 0);
    EXPECT_TRUE(Checked().empty());
}
