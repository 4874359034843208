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

// A dataset that counts the bookmarks given back to it, in a counter that outlives it.
template <class TBase>
class TFreeCounting : public TBase {
public:
    TFreeCounting(TComponent* AOwner, int& AFreed) : TBase(AOwner), Freed(AFreed) {}
    void FreeBookmark(TBookmark B) override {
        if (B) ++Freed;
        TBase::FreeBookmark(B);
    }
    int& Freed;
};

// The orders' nodes built from a dataset of their own (a table's bookmarks carry their keys, a
// query's are heap blocks), whose data source is then pointed back at the fixture's table: each
// node gives its bookmark back to the dataset that issued it while that lives, and only forgets
// it once that is gone.
TEST_F(NodeTest, ABookmarkGoesBackToItsIssuerAfterTheDataSourceMovedOnAndNeverToAGoneOne) {
    for (const bool Query : {false, true})
        for (const bool IssuerGoesFirst : {false, true}) {
            SCOPED_TRACE(std::string(Query ? "query" : "table") + (IssuerGoesFirst ? ", destroyed first" : ""));
            int Freed = 0;
            TDBDataSet* Issuer;
            if (Query) {
                auto* Q = new TFreeCounting<TQuery>(Form.get(), Freed);
                Q->SQL->Add("SELECT * FROM orders WHERE customer_id = :id ORDER BY id");
                Q->DataSource = CustomersSource;
                Issuer = Q;
            } else {
                auto* T = new TFreeCounting<TTable>(Form.get(), Freed);
                T->TableName = "orders";
                T->IndexFieldNames = "customer_id";
                T->MasterSource = CustomersSource;
                T->MasterFields = "id";
                Issuer = T;
            }
            Issuer->DatabaseName = Db.Path();
            Issuer->Open();
            OrdersSource->DataSet = Issuer;
            Tree->FullCollapsev2(nullptr);
            Tree->FullExpandv2(nullptr);
            TTreeNodeGuard Order(Child(Child(Root(), 0), 0));
            auto* Node = static_cast<TRameloNode*>(Order.Node());
            ASSERT_EQ(Node->BookmarkIssuer(), Issuer);

            OrdersSource->DataSet = Orders;
            ASSERT_TRUE(Order);
            EXPECT_EQ(Node->BookmarkIssuer(), Issuer);
            EXPECT_THROW(Tree->Go_toBookMark(Node), EDatabaseError) << "the bookmark means nothing to the new dataset";
            if (IssuerGoesFirst) {
                delete Issuer;
                ASSERT_TRUE(Order);
                EXPECT_EQ(Node->Bookmark(), nullptr);
                EXPECT_NO_THROW(Tree->Go_toBookMark(Node));
            }
            Tree->FullCollapsev2(nullptr);  // every order node goes
            EXPECT_FALSE(Order);
            EXPECT_EQ(Freed, IssuerGoesFirst ? 0 : 3) << "three order nodes";
            if (!IssuerGoesFirst) delete Issuer;
        }
}
