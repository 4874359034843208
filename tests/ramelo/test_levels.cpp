// The level list climbed from LastDataSource, the node-to-data-source lookups, the root node
// and its window, the event dispatchers' presets, and references to data sources that the
// application destroys.
#include "chain_fixture.h"

using namespace rametest;

namespace {

// Exposes the protected lookups and dispatchers for the tests.
class TProbeTree : public TRameloView {
public:
    using TRameloView::TRameloView;
    using TDBCommonTreeView::Do_TreeDBError;
    using TDBCommonTreeView::Do_TreeNodeAction;
    using TDBCommonTreeView::Do_TreeViewAction;
    using TDBCommonTreeView::Do_AskQuery;
    using TDBCommonTreeView::Fire_Action;
    using TDBCommonTreeView::Get_CurrentDataSource;
    using TDBCommonTreeView::Get_ParentDataSource;
};

// Index 0 is the most detailed level and the last index the topmost master, so one comparison with
// the result checks both order and length. A tree without levels gives an empty vector.
std::vector<TDataSource*> Levels(const TDBCommonTreeView& T) {
    std::vector<TDataSource*> R;
    for (int I = 0; I < T.LevelCount(); ++I) R.push_back(T.LevelDataSource(I));
    return R;
}

}  // namespace

class LevelTest : public ChainTest {};

TEST_F(LevelTest, ChainOfTablesListsEveryLevelFromTheMostDetailedUp) {
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource, OrdersSource, CustomersSource}));
    // The climb goes only towards the masters: starting at customers, it lists neither orders nor
    // items, though both still hang below.
    Tree->LastDataSource = CustomersSource;
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{CustomersSource}));
}

TEST_F(LevelTest, TableUnderQueryUnderTable) {
    auto* Q = new TQuery(Form.get());
    Q->DatabaseName = Db.Path();
    Q->SQL->Add("SELECT * FROM orders WHERE customer_id = :id ORDER BY id");
    // A query names its master through DataSource, a table through MasterSource. The climb has to
    // follow both kinds of link to get from items past the query to customers.
    Q->DataSource = CustomersSource;
    auto* QSource = MakeSource(Q);
    Items->MasterSource = QSource;
    // Assigned again, although it is the source the tree already had: the relinking went on behind
    // the tree, and no expansion follows here that would climb the chain anew.
    Tree->LastDataSource = ItemsSource;
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource, QSource, CustomersSource}));
}

TEST_F(LevelTest, ChainEndsAtADataSetOfAnotherClassAndAtAMasterWithoutDataSet) {
    auto* Mem = new TMemDataSet(Form.get());
    Mem->MasterSource = CustomersSource;  // a master of its own, which the climb must not follow
    auto* MemSource = MakeSource(Mem);
    Orders->MasterSource = MemSource;
    Tree->LastDataSource = ItemsSource;
    // The source of the foreign dataset still counts as a level; only what lies above it is left
    // out, so CustomersSource is missing.
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource, OrdersSource, MemSource}));

    auto* Empty = new TDataSource(Form.get());
    Orders->MasterSource = Empty;
    Tree->LastDataSource = ItemsSource;
    // A source without a dataset counts as a level when the climb reaches it from below. As the
    // starting point it gives no level at all, as the next test shows.
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource, OrdersSource, Empty}));
}

TEST_F(LevelTest, NoDataSourceOrNoDataSetMeansNoLevel) {
    Tree->LastDataSource = nullptr;
    EXPECT_EQ(Tree->LevelCount(), 0);
    auto* Empty = new TDataSource(Form.get());
    Tree->LastDataSource = Empty;
    EXPECT_EQ(Tree->LevelCount(), 0);
    // The property keeps the source it was given even though no level comes of it.
    EXPECT_EQ(Tree->LastDataSource(), Empty);
}

TEST_F(LevelTest, AChainThatLoopsBackEndsAtTheFirstRepeat) {
    // The database layer refuses circular master links; a table class of the application's
    // may still name any data source as its master.
    struct TLoopTable : TTable {
        using TTable::TTable;
        TDataSource* Master = nullptr;
        // The climb asks the dataset for its master through this virtual method, so overriding it
        // is enough to build a circle.
        TDataSource* GetDataSource() const override { return Master; }
    };
    auto* A = new TLoopTable(Form.get());
    auto* B = new TLoopTable(Form.get());
    TDataSource* ASource = MakeSource(A);
    TDataSource* BSource = MakeSource(B);
    // From ASource the climb reaches BSource, whose master is ASource again. That one is listed
    // already, so the climb stops with two levels; without this stop it would never end.
    A->Master = BSource;
    B->Master = ASource;
    Tree->LastDataSource = ASource;
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ASource, BSource}));
}

// Every expansion climbs the chain again: a master link changed behind the tree shows at the
// next one, and a dataset put behind a data source of the chain is watched from then on.
TEST_F(LevelTest, AnExpansionReadsTheChainAnewAndWatchesWhatChangedInIt) {
    // With this link cut the chain ends at orders. The root's children are then the orders, no
    // longer limited to one customer.
    Orders->MasterSource = nullptr;
    Root()->Expandv2();
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource, OrdersSource}));
    EXPECT_EQ(Texts(Root()).size(), 3u) << "every order";
    Orders->MasterSource = CustomersSource;
    Root()->Expandv2();
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource, OrdersSource, CustomersSource}));

    TTable* Other = MakeTable("customers", nullptr, "", "");
    CustomersSource->DataSet = Other;
    Root()->Expandv2();
    ASSERT_EQ(Root()->Count(), 3);
    EXPECT_EQ(Child(Root(), 0)->BookmarkIssuer(), Other);
    delete Other;
    EXPECT_EQ(Child(Root(), 0)->Bookmark(), nullptr) << "the tree was told of the watched dataset's end";
    // Collapsing destroys nodes whose issuer is already gone, so they must have no bookmark left
    // to give back to it.
    Root()->Collapsev2();
}

// With three levels, a node at level L has its own records at index 3 - L of the chain and its
// children's at 2 - L. A customer (L = 1) thus maps to index 2, customers, and to index 1, orders.
// The root has no records of its own and an item no children, so for them one of the lookups
// raises.
TEST_F(LevelTest, LookupsMapANodesLevelToItsRecordsAndItsChildrensSource) {
    auto* T = MakeTree<TProbeTree>();
    T->FullExpandv2(nullptr);
    TTreeNode* R = T->Items->GetFirstNode();
    TTreeNode* Customer = R->getFirstChild();
    TTreeNode* Order = Customer->getFirstChild();
    TTreeNode* Item = Order->getFirstChild();
    EXPECT_EQ(T->Get_CurrentDataSource(R), CustomersSource);
    EXPECT_EQ(T->Get_CurrentDataSource(Customer), OrdersSource);
    EXPECT_EQ(T->Get_ParentDataSource(Customer), CustomersSource);
    EXPECT_EQ(T->Get_ParentDataSource(Item), ItemsSource);
    EXPECT_THROW(T->Get_ParentDataSource(R), EListError);
    // Caught by hand, because the message is compared as well as the exception's class.
    try {
        T->Get_CurrentDataSource(Item);
        ADD_FAILURE() << "a leaf has no child level";
    } catch (const ERameloInvalidLevelError& E) {
        EXPECT_EQ(E.Message, SInvalidLevel);
    }
    // Without a chain even the root, which otherwise has a child level, finds no source for its
    // children.
    T->LastDataSource = nullptr;
    EXPECT_THROW(T->Get_CurrentDataSource(R), ERameloInvalidLevelError);
}

TEST_F(LevelTest, RootTextBeforeAndAfterTheWindowExists) {
    auto* T = new TRameloView(Form.get());
    T->RootText = "Early";
    // Before the window exists the text is only remembered; the root node is made together with
    // the window and takes the text then.
    EXPECT_EQ(T->Items->Count(), 0);
    T->HandleNeeded();
    ASSERT_EQ(T->Items->Count(), 1);
    EXPECT_EQ(T->Items->GetFirstNode()->Text(), "Early");
    EXPECT_FALSE(T->Items->GetFirstNode()->HasChildren());  // the base hook decides nothing here
    T->RootText = "Late";
    EXPECT_EQ(T->Items->GetFirstNode()->Text(), "Late");
    // Setting the text on an existing root also marks it as having children, although this tree
    // was given no data source.
    EXPECT_TRUE(T->Items->GetFirstNode()->HasChildren());
}

TEST_F(LevelTest, RecreatingTheWindowStartsAgainFromAFreshRoot) {
    Tree->SelectStrategy = tssMultiSelect;
    Tree->FullExpandv2(nullptr);
    Child(Child(Root(), 0), 0)->Change_CheckStatus();
    ASSERT_EQ(Checked().size(), 1u);
    Tree->RecreateWnd();
    ASSERT_EQ(Tree->Items->Count(), 1);
    EXPECT_EQ(Root()->Text(), "Sales");
    EXPECT_TRUE(Root()->HasChildren());
    // The list held a pointer to a node that went with the old window, so it has to be emptied
    // along with the nodes.
    EXPECT_TRUE(Checked().empty());
}

TEST_F(LevelTest, DispatchersPresetTheirAnswersWithoutHandlers) {
    auto* T = MakeTree<TProbeTree>();
    T->OnFireAction = nullptr;
    // Each variable starts with the opposite of the expected answer, so the test passes only if
    // the dispatcher itself writes the preset.
    bool Continue = false;
    T->Do_TreeViewAction(nullptr, tvpDeleteSelect, Continue);
    EXPECT_TRUE(Continue);
    Continue = false;
    T->Do_TreeNodeAction(nullptr, nullptr, nullptr, nullptr, tvpCutSelect, Continue);
    EXPECT_TRUE(Continue);
    TDataAction Answer = daRetry;
    EDatabaseError E("boom");
    T->Do_TreeDBError(&E, nullptr, nullptr, tvpNoAction, Answer);
    EXPECT_EQ(Answer, daFail);
    AnsiString Db = "d", Table = "t", Master = "m";
    T->Do_AskQuery(2, Db, Table, Master);
    // Do_AskQuery presets nothing: without a handler the three strings come back as they went in.
    EXPECT_EQ(Db + Table + Master, "dtm");
    T->Fire_Action(tvpExpandNode, true);  // nothing to call, nothing happens
}

TEST_F(LevelTest, HandlersReceiveTheTreeAndTheirArguments) {
    struct Handler : TObject {
        TObject* Sender = nullptr;
        int Level = -1;
        void AskQuery(TObject* S, int L, AnsiString& Db, TFileName& Table, AnsiString& Master) {
            Sender = S;
            Level = L;
            Db = "main";
            Table = "orders";
            // Appending shows that the handler sees the caller's value, "m" becoming "m+id"; Db
            // and Table are simply overwritten.
            Master += "+id";
        }
        void Veto(TObject*, TRameloNode*, TRameloViewAction, bool& Continue) { Continue = false; }
        void Retry(TObject*, EDatabaseError*, TRameloNode*, TDataSet*, TRameloViewAction, TDataAction& A) { A = daRetry; }
    } H;
    auto* T = MakeTree<TProbeTree>();
    T->OnAskQuery = TAskQueryEvent(&H, &Handler::AskQuery);
    T->OnTreeViewAction = TTreeViewActionEvent(&H, &Handler::Veto);
    T->OnTreeDBError = TTreeDBErrorEvent(&H, &Handler::Retry);
    AnsiString Db, Table, Master = "m";
    T->Do_AskQuery(3, Db, Table, Master);
    EXPECT_EQ(H.Sender, T);
    EXPECT_EQ(H.Level, 3);
    EXPECT_EQ(Db + "/" + Table + "/" + Master, "main/orders/m+id");
    bool Continue = true;
    T->Do_TreeViewAction(nullptr, tvpCutSelect, Continue);
    EXPECT_FALSE(Continue);
    TDataAction A = daFail;
    EDatabaseError E("boom");
    T->Do_TreeDBError(&E, nullptr, nullptr, tvpNoAction, A);
    // The dispatcher presets daFail, so it must do that before it calls the handler, or the
    // handler's daRetry would be lost.
    EXPECT_EQ(A, daRetry);
}

TEST_F(LevelTest, DestroyingADataSourceOfTheChainDropsEveryReferenceToIt) {
    Tree->FullExpandv2(nullptr);
    delete OrdersSource;  // Items' master link goes with it; the chain now ends at items
    EXPECT_EQ(Levels(*Tree), (std::vector<TDataSource*>{ItemsSource}));
    for (TTreeNode* N = Root(); N; N = N->GetNext()) {
        auto* R = static_cast<TRameloNode*>(N);
        EXPECT_NE(R->DataSource(), OrdersSource);
        // Level 2 holds the order nodes, which were built from the destroyed source. They stay in
        // the tree but must let go of both source and bookmark.
        if (R->Level() == 2) {
            EXPECT_EQ(R->Bookmark(), nullptr);
        }
    }
    delete ItemsSource;
    EXPECT_EQ(Tree->LastDataSource(), nullptr);
    EXPECT_EQ(Tree->LevelCount(), 0);
    Tree->FullCollapsev2(nullptr);  // nothing left to touch, nothing crashes
}

TEST_F(LevelTest, DestroyingADataSetUnderItsNodesLeavesNoBookmarkBehind) {
    Tree->FullExpandv2(nullptr);
    delete Items;
    for (TTreeNode* N = Root(); N; N = N->GetNext())
        if (N->Level() == 3) {
            EXPECT_EQ(static_cast<TRameloNode*>(N)->Bookmark(), nullptr);
        }
    // The item nodes are destroyed after their dataset, so none of them may try to hand a bookmark
    // back to it.
    Tree->Items->Clear();
}

TEST_F(LevelTest, ALastLevelWithoutDataSetHasNoRecords) {
    auto* Empty = new TDataSource(Form.get());
    Customers->Close();
    // Customers now has a master, which becomes the top level. The root's children would come from
    // there, and it has no dataset to read.
    Customers->MasterSource = Empty;
    Tree->LastDataSource = CustomersSource;
    ASSERT_EQ(Tree->LevelCount(), 2);
    Fired.Entries.clear();
    Root()->Expandv2();
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_FALSE(Root()->HasChildren());
    // An expansion that finds no records still fires both its begin and its end, so handlers that
    // pair the two stay balanced.
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+expand", "-expand"}));
    Root()->Collapsev2();
}

TEST_F(LevelTest, SelectingANodeWhoseLevelLeftTheChainMovesOnlyTheLevelsThatRemain) {
    Tree->FullExpandv2(nullptr);
    // Cups lies under customer 1 and Jam under customer 3, order 12. The ids read after each click
    // therefore tell whether that click moved the datasets.
    TRameloNode* Cups = Child(Child(Child(Root(), 0), 0), 1);
    TRameloNode* Jam = Child(Child(Child(Root(), 2), 0), 0);
    Tree->LastDataSource = OrdersSource;  // the items level is gone
    LeftClick(CenterOf(Jam->DisplayRect(true)));
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Jam);
    EXPECT_EQ(Id(Customers), 3);
    // The nodes outlive the change of chain. Selecting Jam positions the two levels still listed,
    // customers on 3 and orders on 12, and passes over the items level.
    EXPECT_EQ(Id(Orders), 12);
    Tree->LastDataSource = nullptr;  // no level at all
    LeftClick(CenterOf(Cups->DisplayRect(true)));
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Cups);
    // Cups becomes the selected node, but with no level to position Customers stays on Jam's
    // customer, 3, instead of going to 1.
    EXPECT_EQ(Id(Customers), 3);
}
