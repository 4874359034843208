// The data-bound node: its bookmark, its place in the checked-nodes list, and destruction in
// every order of tree, nodes and datasets (the sanitizers turn any touch of freed memory or
// any leaked bookmark into a failure).
#include "chain_fixture.h"

using namespace rametest;

class NodeTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        Tree->SelectStrategy = tssMultiSelect;
        Tree->FullExpandv2(nullptr);
        Ada = Child(Root(), 0);
    }
    TRameloNode* Ada = nullptr;
};

TEST_F(NodeTest, RecordNodesHoldTheirDataSourceAndABookmarkThatFindsTheRecord) {
    EXPECT_EQ(Root()->DataSource(), nullptr);
    EXPECT_EQ(Root()->Bookmark(), nullptr);
    TRameloNode* Order = Child(Ada, 1);
    EXPECT_EQ(Order->DataSource(), OrdersSource);
    EXPECT_EQ(Order->BookmarkIssuer(), Orders);
    Customers->First();
    Orders->GotoBookmark(Order->Bookmark());
    EXPECT_EQ(Id(Orders), 11);
}

TEST_F(NodeTest, ImpactAppendsACheckedNodeEvenWhenItIsListedAlready) {
    Ada->SetStateIndex(2);
    Ada->Impact_SelectedNodesList();
    Ada->Impact_SelectedNodesList();
    EXPECT_EQ(Checked(), TextsOf({Ada, Ada}));
    Ada->SetStateIndex(1);
    Ada->Impact_SelectedNodesList();
    EXPECT_EQ(Checked().size(), 1u);  // one occurrence leaves at a time
    Ada->Impact_SelectedNodesList();
    EXPECT_TRUE(Checked().empty());
}

TEST_F(NodeTest, DestroyingACheckedNodeKeepsTheOrderOfTheOthers) {
    TRameloNode* A = Child(Child(Ada, 0), 0);
    TRameloNode* B = Child(Child(Ada, 0), 1);
    TRameloNode* C = Child(Child(Ada, 0), 2);
    for (TRameloNode* N : {C, A, B}) N->Change_CheckStatus();
    B->Delete();
    EXPECT_EQ(Checked(), TextsOf({C, A}));
}

TEST_F(NodeTest, DestroyingAFormWithCheckedNodesTouchesNoFreedList) {
    Child(Child(Ada, 0), 0)->Change_CheckStatus();
    Child(Root(), 2)->Change_CheckStatus();
    Form.reset();  // the tree was made last, so it goes first, with its lists and nodes
}

TEST_F(NodeTest, DestroyingTheDatasetsBeforeTheTreeLeavesNothingDangling) {
    Child(Child(Ada, 0), 0)->Change_CheckStatus();
    delete Items;
    delete Orders;
    delete Customers;
    Tree->Selected = Child(Root(), 2);  // no dataset left to position
    Tree->FullCollapsev2(nullptr);
    delete Tree;
}

TEST_F(NodeTest, RecreatingTheWindowFreesEveryBookmarkAndForgetsTheLastExpandedNode) {
    Tree->RecreateWnd();
    EXPECT_EQ(Tree->Items->Count(), 1);
    Root()->Expand(false);  // the new root must not be taken for the old last expanded node
    EXPECT_EQ(Root()->Count(), 3);
}

TEST(NodeLifetime, AFormThatDestroysItsDatasetsBeforeTheTreeLeavesNoBookmarkToAFreedDataset) {
    vcltest::TTestDatabase Db("SQLITE", SalesScript);
    auto* Owner = new TComponent(nullptr);
    auto* Tree = new TRameloView(Owner);  // made first, so destroyed last
    auto* Customers = new TTable(Owner);
    Customers->DatabaseName = Db.Path();
    Customers->TableName = "customers";
    auto* Source = new TDataSource(Owner);
    Source->DataSet = Customers;
    Customers->Open();
    Tree->LastDataSource = Source;
    Tree->HandleNeeded();
    Tree->FullExpandv2(nullptr);
    ASSERT_EQ(Tree->Items->Count(), 4);
    delete Owner;
}
