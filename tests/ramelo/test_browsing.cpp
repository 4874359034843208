// Lazy browsing on real tables: children built on expansion with their notifications,
// collapse, the datasets following the selected node, node texts, and whole-branch expansion.
#include <functional>

#include "chain_fixture.h"

using namespace rametest;

namespace {

// Answers OnExpanding and OnCollapsing as told.
struct TGate : TObject {
    // Both answers start as yes, so a test flips just the flag it needs. The handlers read the
    // flags at each event, which lets one test refuse first and agree later with the same object.
    bool AllowExpand = true, AllowCollapse = true;
    void Expanding(TObject*, TTreeNode*, bool& Allow) { Allow = AllowExpand; }
    void Collapsing(TObject*, TTreeNode*, bool& Allow) { Allow = AllowCollapse; }
};

// When the tree is about to select a node: writes an order for Ada through another connection
// and moves the orders on, so that the expansion's walk has to start over with First.
struct TOrderWriter : TObject {
    // Both pointers are used unchecked by the handler, so the test has to set them before it
    // attaches the handler to the tree.
    vcltest::TTestDatabase* Db = nullptr;
    TDataSet* Orders = nullptr;
    // The bool is left as it came in, so the handler does not veto the selection. Row 13 belongs
    // to customer 1, the one being expanded. The handler is meant for a single selection change,
    // because a second one would insert id 13 again.
    void Changing(TObject*, TTreeNode*, bool&) {
        Db->Exec("INSERT INTO orders VALUES (13, 1, '2026-04-01', 5)");
        Orders->Next();
    }
};

}  // namespace

// Every browsing test runs on each driver.
class BrowseTest : public ChainTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is the driver's name; the fixture builds the same sales data on whichever
    // driver it gets.
    BrowseTest() : ChainTest(SalesScript, GetParam()) {}
};

// Nothing is listed before the first expansion, hence the count of 0. Each child's text joins the
// field texts of its record, so the record 1, Ada, Leeds becomes "1 Ada Leeds".
TEST_P(BrowseTest, ExpandingTheRootBuildsOneNodePerTopRecordBetweenNotifications) {
    EXPECT_EQ(Root()->Count(), 0);
    Root()->Expand(false);
    EXPECT_TRUE(Root()->Expanded());
    EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"1 Ada Leeds", "2 Bob York", "3 Cy Hull"}));
    // One pair stands for the whole build; the three children added in between are not announced
    // one by one.
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+expand", "-expand"}));
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Child(Root(), I)->DataSource(), CustomersSource);
        EXPECT_NE(Child(Root(), I)->Bookmark(), nullptr);
        EXPECT_TRUE(Child(Root(), I)->HasChildren());  // a detail level lies below
    }
}

// The top table stands on its first record since it opened; expanding the root reads it
// again, so that records written since by another program show as they are now.
TEST_P(BrowseTest, RegressionExpandingReadsADatasetLeftOnItsFirstRecordAfresh) {
    ASSERT_TRUE(Customers->Bof());
    Db.Exec("DELETE FROM customers WHERE id = 2; INSERT INTO customers VALUES (4, 'Di', 'Ely')");
    Root()->Expand(false);
    EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"1 Ada Leeds", "3 Cy Hull", "4 Di Ely"}));
}

// Expanding Ada moves the selection to her, which puts customers on id 1 and so limits the orders
// to 10 and 11. Expanding Cy moves the master to id 3, and the same orders dataset then yields
// order 12 alone.
TEST_P(BrowseTest, ExpandingADetailSelectsItsNodeAndShowsOnlyItsRecords) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    Ada->Expand(false);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Ada);
    EXPECT_EQ(Id(Customers), 1);
    EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"10 1 2026-01-05 30.5", "11 1 2026-02-01 0"}));
    TRameloNode* Cy = Child(Root(), 2);
    Cy->Expand(false);
    EXPECT_EQ(Texts(Cy), (std::vector<std::string>{"12 3 2026-03-09 12"}));
    // The root is level 0 and a customer level 1, so an order is at level 2.
    EXPECT_EQ(Child(Cy, 0)->Level(), 2);
}

// The selection reads the detail range and the walk begins with First; a record written in
// between (here by an OnChanging handler, through another connection) is among the children.
TEST_P(BrowseTest, ARecordWrittenWhileTheExpansionSelectsItsNodeIsAmongTheChildren) {
    Root()->Expand(false);
    TOrderWriter Writer;
    Writer.Db = &Db;
    Writer.Orders = Orders;
    // The handler is attached after the root is open, so that its insert happens on the way to Ada
    // and not during the root's own expansion.
    Tree->OnChanging = TTVChangingEvent(&Writer, &TOrderWriter::Changing);
    TRameloNode* Ada = Child(Root(), 0);
    Ada->Expand(false);
    EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"10 1 2026-01-05 30.5", "11 1 2026-02-01 0", "13 1 2026-04-01 5"}));
}

// Before the expansion Bob's button only says that a level lies below customers. The expansion
// finds no order for id 2 and takes the button away. Collapsing puts it back, so that a later
// expansion can look at the table again.
TEST_P(BrowseTest, ARecordWithoutDetailsLosesItsButtonAndGetsItBackOnCollapse) {
    Root()->Expand(false);
    TRameloNode* Bob = Child(Root(), 1);
    // Drops the root's own pair, so that the pair expected below can only be Bob's.
    Fired.Entries.clear();
    Bob->Expand(false);
    EXPECT_EQ(Bob->Count(), 0);
    EXPECT_FALSE(Bob->HasChildren());
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+expand", "-expand"}));
    Bob->Collapsev2();
    EXPECT_TRUE(Bob->HasChildren());
}

TEST_P(BrowseTest, ExpandingTheSameNodeAgainReopensTheDetailAndKeepsTheSelection) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    Ada->Expand(false);
    // Another dataset writes an order for Ada; the tree must show it on the second expansion.
    Db.Exec("INSERT INTO orders VALUES (13, 1, '2026-04-01', 7)");
    Customers->Last();  // the master wanders off Ada
    Tree->Selected = Child(Root(), 2);
    Tree->Selected = Ada;
    // After this the dataset and the tree disagree: customers stands on id 3 while Ada is still
    // the selected node. The second expansion therefore cannot count on a selection change to
    // bring the master back to id 1.
    Customers->Last();
    TTreeNode* Before = Tree->Selected;
    Ada->Expandv2();
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Before);
    EXPECT_EQ(Id(Customers), 1);  // masters back on the node's path
    // Two orders were there at the first expansion; the third is 13, written in between.
    EXPECT_EQ(Ada->Count(), 3);
    EXPECT_EQ(Ada->Item(2)->Text(), "13 1 2026-04-01 7");
}

// A refusal keeps the node closed but does not undo the build, so a node can have three children
// while Expanded is false. Code that takes a child count as a sign of an open node would be wrong
// here.
TEST_P(BrowseTest, ARefusedExpansionStillFindsTheChildrenBuilt) {
    TGate Gate;
    Gate.AllowExpand = false;
    Tree->OnExpanding = TTVExpandingEvent(&Gate, &TGate::Expanding);
    Root()->Expand(false);
    EXPECT_FALSE(Root()->Expanded());
    EXPECT_EQ(Root()->Count(), 3);
}

TEST_P(BrowseTest, ARefusedCollapseKeepsTheChildrenAndFiresNothing) {
    Root()->Expand(false);
    TGate Gate;
    Gate.AllowCollapse = false;
    Tree->OnCollapsing = TTVCollapsingEvent(&Gate, &TGate::Collapsing);
    // The root's expansion has already logged its pair; without the clear, the check for an empty
    // log would fail.
    Fired.Entries.clear();
    Root()->Collapse(false);
    EXPECT_TRUE(Root()->Expanded());
    EXPECT_EQ(Root()->Count(), 3);
    EXPECT_TRUE(Fired.Entries.empty());
    // The same handler now agrees. The collapse goes through, removes the three children and only
    // then leaves its pair in the log.
    Gate.AllowCollapse = true;
    Root()->Collapse(false);
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+collapse", "-collapse"}));
}

// Design mode has to be tested before the begin notification as well as before the build, since
// neither may leave a trace.
TEST_P(BrowseTest, InDesignModeExpandingBuildsNothingAndFiresNothing) {
    Tree->SetDesigning(true);
    Root()->Expandv2();
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_TRUE(Fired.Entries.empty());
}

// With no last data source the tree has no levels to list. Both calls must return before they
// notify, not just find zero records.
TEST_P(BrowseTest, WithoutLevelsExpandingAndCollapsingTheRootDoNothing) {
    Tree->LastDataSource = nullptr;
    Root()->Expandv2();
    Root()->Collapsev2();
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_TRUE(Fired.Entries.empty());
}

TEST_P(BrowseTest, SelectingADeepNodePositionsMastersBeforeDetails) {
    Tree->FullExpandv2(nullptr);
    // The path is Ada, her first order 10, and that order's second item, 101.
    TRameloNode* Cups = Child(Child(Child(Root(), 0), 0), 1);
    ASSERT_EQ(Cups->Text(), "101 10 Cups 4");
    // Selecting Cy first takes all three datasets off the path of Cups: customers to 3, orders to
    // 12 and items to 120. The selection below then has to move every level, and a wrong order
    // would show in the ids.
    Tree->Selected = Child(Root(), 2);
    EXPECT_EQ(Id(Customers), 3);
    // Had a detail been positioned before its master, the master's move would have sent it
    // back to the first record of its new range.
    Tree->Selected = Cups;
    EXPECT_EQ(Id(Customers), 1);
    EXPECT_EQ(Id(Orders), 10);
    EXPECT_EQ(Id(Items), 101);
}

TEST_P(BrowseTest, SynchronizeOnBringsTheDatasetsBack) {
    Tree->FullExpandv2(nullptr);
    // Jam is item 120 under Cy's order 12, so reaching it means moving customers and orders before
    // items.
    TRameloNode* Jam = Child(Child(Child(Root(), 2), 0), 0);
    Tree->Synchronize_On(Jam);
    EXPECT_EQ(Id(Items), 120);
    // Puts customers on id 1. Neither null nor the root stands for a record, so the two calls
    // below must leave it there.
    Customers->First();
    Tree->Synchronize_On(nullptr);
    Tree->Synchronize_On(Root());
    EXPECT_EQ(Id(Customers), 1);  // neither moved anything
}

TEST_P(BrowseTest, FullExpandBuildsEverythingAndEndsOnTheRoot) {
    Tree->FullExpandv2(nullptr);
    // The root, three customers, three orders and four items make 11 nodes.
    EXPECT_EQ(Tree->Items->Count(), 1 + 3 + 3 + 4);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Root());
    EXPECT_TRUE(Child(Child(Root(), 0), 0)->Expanded());
    // Collapsing removes the nodes instead of hiding them, which brings the total from 11 down to
    // 1. The root is the only node left that can hold the selection.
    Tree->FullCollapsev2(nullptr);
    EXPECT_EQ(Tree->Items->Count(), 1);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Root());
}

TEST_P(BrowseTest, FullExpandOfABranchSelectsThatBranch) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    // Given a node, the expansion stays within its branch: order 10 gets its three items while Cy,
    // on the same level as Ada, keeps a count of 0. The selection ends on the node passed in,
    // where a null argument ends on the root.
    Tree->FullExpandv2(Ada);
    EXPECT_EQ(Ada->Count(), 2);
    EXPECT_EQ(Child(Ada, 0)->Count(), 3);
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Ada);
    EXPECT_EQ(Child(Root(), 2)->Count(), 0);
}

TEST_P(BrowseTest, RefreshShowsTheRecordsAsTheyAreNow) {
    Root()->Expand(false);
    Db.Exec("DELETE FROM customers WHERE id = 2");
    // The row was deleted through the test's own connection, so the tree learns of it only by
    // reading the table again. The root has to come out of this rebuild still open.
    Root()->Refresh();
    EXPECT_TRUE(Root()->Expanded());
    EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"1 Ada Leeds", "3 Cy Hull"}));
}

TEST_P(BrowseTest, ExpandingAnAlreadyExpandedNodeThroughExpandv2RebuildsItOnce) {
    Root()->Expand(false);
    int Marker = 0;
    // The address serves as a tag on the first child. If the node is kept, the tag stays; a node
    // built anew starts with null data.
    Child(Root(), 0)->SetData(&Marker);
    Fired.Entries.clear();
    Root()->Expandv2();
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+expand", "-expand"}));
    EXPECT_EQ(Child(Root(), 0)->Data(), nullptr);  // a new node
    Root()->Collapse(false);
    Fired.Entries.clear();
    // From the closed state one call both builds the children and opens the node. A second pair in
    // the log would mean that opening the node had built the children once more.
    Root()->Expandv2();  // collapsed: built once, then expanded without a second build
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+expand", "-expand"}));
    EXPECT_TRUE(Root()->Expanded());
}

TEST_P(BrowseTest, AFailingDetailRunsTheClosingStepsAndPropagates) {
    struct Raiser : TObject {
        // Throws in the begin phase only, before any child is built; the end phase passes quietly,
        // so the closing steps raise nothing of their own.
        void Fire(TObject*, TRameloViewAction, bool BeginPhase) {
            if (BeginPhase) throw EDatabaseError("begin refused");
        }
    } R;
    Tree->OnFireAction = TFireActionEvent(&R, &Raiser::Fire);
    EXPECT_THROW(Root()->Expandv2(), EDatabaseError);
    // The controls must be enabled again on the exception's way out, or everything bound to
    // customers would stay frozen after one failure.
    EXPECT_FALSE(Customers->ControlsDisabled());
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_TRUE(Root()->HasChildren());  // not completed: the button stays for another try
    Tree->OnFireAction = TFireActionEvent(&Fired, &TFireLog::Fire);
    Root()->Expandv2();  // the painting lock was released: the tree works on
    EXPECT_EQ(Root()->Count(), 3);
}

TEST_P(BrowseTest, ExpandingTheSelectedNodeAfterTheApplicationMovedItsTableListsItsOwnRecords) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    // Two ways for the application to move the table behind the tree's back; both end on id 3.
    for (auto Move : std::vector<std::function<void()>>{[&] { Customers->Last(); },
                                                         [&] { Customers->Locate("name", Variant("Cy"), {}); }}) {
        Child(Root(), 2)->Expand(false);  // the last expansion is another node's
        Tree->Selected = Ada;
        Move();
        ASSERT_EQ(Id(Customers), 3);
        // Ada is already selected, so the key causes no selection change that would reposition
        // customers. The expansion itself has to put the master back on id 1 before it reads the
        // orders; without that Ada would list Cy's order 12.
        Key(VK_RIGHT);  // the selection stays on Ada
        EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"10 1 2026-01-05 30.5", "11 1 2026-02-01 0"}));
        EXPECT_EQ(Id(Customers), 1);
        // Takes Ada's children away, so that the second way of moving the table also starts from
        // an unbuilt node.
        Ada->Collapse(false);
    }
}

TEST_P(BrowseTest, ExpandingAfterTheApplicationWalkedTheDetailToItsEndStillListsTheChildren) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    Tree->Selected = Ada;
    Ada->Expand(false);
    TRameloNode* Order10 = Child(Ada, 0);
    Tree->Selected = Order10;
    while (!Items->Eof()) Items->Next();  // a loop that sums a column
    // Order 10 is selected already and items stands past its last record. A walk that began at the
    // current position would find nothing, and the order would lose its button like a record
    // without details.
    ClickButton(Order10);
    EXPECT_EQ(Texts(Order10), (std::vector<std::string>{"100 10 Tea 2", "101 10 Cups 4", "102 10 Tray 1"}));
    EXPECT_TRUE(Order10->HasChildren());
    // The same from the top: the root's level walked to its end.
    Root()->Collapsev2();
    while (!Customers->Eof()) Customers->Next();
    ClickButton(Root());
    EXPECT_EQ(Root()->Count(), 3);
}

// One way of composing a node's text. Counted says which fields take part, and the strategy
// decides whether that is told by the field's visibility or by its tag.
struct DisplayCase {
    TNodeDisplayStrategy Strategy;
    std::vector<bool> Counted;  // per field of customers: id, name, city
    const char* Separator;
    const char* Expected;
};

class DisplayStringTest : public ChainTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayStringTest, JoinsTheCountedFieldTexts) {
    const DisplayCase& C = GetParam();
    Db.Exec("UPDATE customers SET name = NULL WHERE id = 1");
    // The name was set to null through the test's own connection, so the dataset has to read the
    // table again before nodes are made from it.
    Customers->Refresh();
    for (int I = 0; I < 3; ++I) {
        TField* F = Customers->Fields[I];
        if (C.Strategy == ndsOnVisible)
            F->SetVisible(C.Counted[static_cast<std::size_t>(I)]);
        else
            F->Tag = C.Counted[static_cast<std::size_t>(I)] ? 1 : 0;
    }
    Tree->DisplayStrategy = C.Strategy;
    Tree->SeparatorString = C.Separator;
    Root()->Expand(false);
    EXPECT_EQ(Child(Root(), 0)->Text(), C.Expected);  // Ada's name is null: an empty text
}

// The null name shows when a separator is written. Id and name joined by "-" give "1-", but name
// and city joined by a blank give "Leeds" with no blank in front. So the separator goes in when
// the text so far is not empty, even if the next piece is.
INSTANTIATE_TEST_SUITE_P(
    Strategies, DisplayStringTest,
    ::testing::Values(DisplayCase{ndsOnVisible, {true, true, true}, " ", "1  Leeds"},
                      DisplayCase{ndsOnVisible, {false, true, true}, " ", "Leeds"},
                      DisplayCase{ndsOnVisible, {true, false, true}, " | ", "1 | Leeds"},
                      DisplayCase{ndsOnTag, {false, false, false}, " ", ""},
                      DisplayCase{ndsOnTag, {false, false, true}, " ", "Leeds"},
                      DisplayCase{ndsOnTag, {true, true, false}, "-", "1-"}));

TEST_P(BrowseTest, AQueryLevelFollowsItsMasterAndFeedsTheTableBelowIt) {
    auto* Q = new TQuery(Form.get());
    Q->DatabaseName = Db.Path();
    Q->SQL->Add("SELECT id, placed FROM orders WHERE customer_id = :id ORDER BY id DESC");
    // The data source fills :id from the current customer, so the query returns that customer's
    // orders and follows when customers moves.
    Q->DataSource = CustomersSource;
    Q->Open();
    auto* QSource = MakeSource(Q);
    Items->MasterSource = QSource;
    // The levels are given again after the links have changed: items below the query, and the
    // query below customers.
    Tree->LastDataSource = ItemsSource;
    Tree->FullExpandv2(nullptr);
    TRameloNode* Ada = Child(Root(), 0);
    // The query sorts by id downwards, so order 11 comes first and order 10, the one with items,
    // is Ada's second child.
    EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"11 2026-02-01", "10 2026-01-05"}));
    EXPECT_EQ(Texts(Child(Ada, 1)), (std::vector<std::string>{"100 10 Tea 2", "101 10 Cups 4", "102 10 Tray 1"}));
    EXPECT_EQ(Texts(Child(Root(), 2)), (std::vector<std::string>{"12 2026-03-09"}));
    Tree->Selected = Child(Child(Ada, 1), 2);
    EXPECT_EQ(Id(Q), 10);
    EXPECT_EQ(Id(Items), 102);
}

TEST_P(BrowseTest, AHandlerThatDestroysTheNodeOrTheDatasetBeingExpandedEndsTheExpansionCleanly) {
    struct Destroyer : TObject {
        TTreeNode* Node = nullptr;
        TDataSet* DataSet = nullptr;
        int Ends = 0;
        // The end phase only counts. The begin phase destroys what it was given, and the exchange
        // clears the member before the delete, so an event fired during the destruction cannot
        // delete the same object twice.
        void Fire(TObject*, TRameloViewAction, bool BeginPhase) {
            if (!BeginPhase) {
                ++Ends;
                return;
            }
            if (Node) std::exchange(Node, nullptr)->Delete();
            if (DataSet) delete std::exchange(DataSet, nullptr);
        }
    } H;
    Root()->Expand(false);
    Tree->OnFireAction = TFireActionEvent(&H, &Destroyer::Fire);
    H.Node = Child(Root(), 0);
    Child(Root(), 0)->Expandv2();
    // The end is announced once although the node it was about is gone.
    EXPECT_EQ(H.Ends, 1);
    EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"2 Bob York", "3 Cy Hull"}));

    // With Ada deleted, Cy has moved up to index 1. Cy has order 12, but its dataset is destroyed
    // before the walk, so no child appears.
    H.DataSet = Orders;
    Child(Root(), 1)->Expandv2();
    EXPECT_EQ(H.Ends, 2);
    EXPECT_EQ(Child(Root(), 1)->Count(), 0);
    EXPECT_FALSE(Customers->ControlsDisabled());
}

INSTANTIATE_TEST_SUITE_P(, BrowseTest, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);
