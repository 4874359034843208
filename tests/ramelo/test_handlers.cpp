// Application handlers that destroy or rebuild what an expansion, a collapse or a selection is
// working on: the node, its data source, the tree's nodes or the tree itself. Driven by clicks
// on expand buttons; the sanitizer build shows any read of what a handler freed.
#include <functional>

#include "chain_fixture.h"

using namespace rametest;

namespace {

// Runs Act once, from whichever event it is hooked to, and counts OnExpanding calls. Hooked to
// OnFireAction it still logs the notifications.
struct THostile : TObject {
    std::function<void()> Act;
    int Expandings = 0;
    TFireLog* Log = nullptr;
    void Once() {
        if (Act) std::exchange(Act, nullptr)();
    }
    void Fire(TObject* Sender, TRameloViewAction Action, bool BeginPhase) {
        Log->Fire(Sender, Action, BeginPhase);
        if (BeginPhase) Once();
    }
    void Changing(TObject*, TTreeNode*, bool&) { Once(); }
    void Changed(TObject*, TTreeNode*) { Once(); }
    void Collapsing(TObject*, TTreeNode*, bool& Allow) {
        Once();
        Allow = true;
    }
    void Expanding(TObject*, TTreeNode*, bool&) { ++Expandings; }
    void DataSetEvent(TDataSet*) { Once(); }
};

class HandlerTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        H.Log = &Fired;
        Tree->OnExpanding = TTVExpandingEvent(&H, &THostile::Expanding);
        Root()->Expand(false);
        Ada = Child(Root(), 0);
    }
    // Every begin announced so far has had its end, and no table's controls stay disabled.
    void ExpectEndedCleanly() {
        int Open = 0;
        for (const std::string& E : Fired.Entries) Open += E[0] == '+' ? 1 : -1;
        EXPECT_EQ(Open, 0);
        for (TTable* T : {Customers, Orders, Items}) EXPECT_FALSE(T->ControlsDisabled()) << T->TableName();
    }
    // The tree still browses: the root can be expanded again and shows the top level's records.
    void ExpectUsable(int TopRecords = 3) {
        if (!Tree->Items->GetFirstNode()) Tree->Initialize_Tree();  // a handler cleared the nodes
        static_cast<TRameloNode*>(Tree->Items->GetFirstNode())->Expandv2();
        EXPECT_EQ(Tree->Items->GetFirstNode()->Count(), TopRecords);
    }
    // No node refers to a data source other than the chain's own.
    void ExpectNoForeignDataSource() {
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext()) {
            TDataSource* DS = static_cast<TRameloNode*>(N)->DataSource();
            EXPECT_TRUE(!DS || DS == CustomersSource || DS == ItemsSource) << N->Text();
        }
    }

    THostile H;
    TRameloNode* Ada = nullptr;
};

struct RebuildCase {
    const char* Name;
    std::function<void(TRameloView*, TRameloNode*)> Rebuild;
};

class RebuildTest : public HandlerTest, public ::testing::WithParamInterface<RebuildCase> {
public:
    static std::vector<RebuildCase> Cases() {
        return {{"InitializeTree", [](TRameloView* T, TRameloNode*) { T->Initialize_Tree(); }},
                {"ClearItems", [](TRameloView* T, TRameloNode*) { T->Items->Clear(); }},
                {"RecreateWnd", [](TRameloView* T, TRameloNode*) { T->RecreateWnd(); }},
                {"DeleteNode", [](TRameloView*, TRameloNode* N) { N->Delete(); }}};
    }
};

}  // namespace

TEST_P(RebuildTest, ACollapsingHandlerThatRebuildsTheTreeAndAllowsTheCollapseEndsTheCollapse) {
    ClickButton(Ada);
    ASSERT_TRUE(Ada->Expanded());
    Tree->OnCollapsing = TTVCollapsingEvent(&H, &THostile::Collapsing);
    H.Act = [&] { GetParam().Rebuild(Tree, Ada); };
    ClickButton(Ada);
    ExpectEndedCleanly();
    ExpectUsable();
}

TEST_P(RebuildTest, AChangeHandlerThatRebuildsTheTreeWhileTheOldChildrenGoEndsTheExpansion) {
    ClickButton(Ada);
    Tree->Selected = Child(Ada, 1);  // deleting the children moves the selection onto Ada
    Tree->OnChange = TTVChangedEvent(&H, &THostile::Changed);
    H.Act = [&] { GetParam().Rebuild(Tree, Ada); };
    H.Expandings = 0;
    Ada->Expandv2();
    EXPECT_EQ(H.Act, nullptr) << "the handler ran";
    EXPECT_EQ(H.Expandings, 0);
    ExpectEndedCleanly();
    ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(Rebuilds, RebuildTest, ::testing::ValuesIn(RebuildTest::Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Where a hostile action is hooked: the tree's notifications or a dataset's scroll events.
struct HookCase {
    const char* Name;
    std::function<void(TRameloView*, TTable* Customers, TTable* Orders, THostile&)> Hook;
};

class HookTest : public HandlerTest, public ::testing::WithParamInterface<HookCase> {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        GetParam().Hook(Tree, Customers, Orders, H);
    }
};

namespace {
const HookCase OnChangingHook{"OnChanging", [](TRameloView* T, TTable*, TTable*, THostile& H) {
                                  T->OnChanging = TTVChangingEvent(&H, &THostile::Changing);
                              }};
const HookCase OnFireActionHook{"OnFireAction", [](TRameloView* T, TTable*, TTable*, THostile& H) {
                                    T->OnFireAction = TFireActionEvent(&H, &THostile::Fire);
                                }};
const HookCase CustomersAfterScrollHook{"CustomersAfterScroll", [](TRameloView*, TTable* C, TTable*, THostile& H) {
                                            C->AfterScroll = TDataSetNotifyEvent(&H, &THostile::DataSetEvent);
                                        }};
const HookCase OrdersBeforeScrollHook{"OrdersBeforeScroll", [](TRameloView*, TTable*, TTable* O, THostile& H) {
                                          O->BeforeScroll = TDataSetNotifyEvent(&H, &THostile::DataSetEvent);
                                      }};
const HookCase OrdersAfterScrollHook{"OrdersAfterScroll", [](TRameloView*, TTable*, TTable* O, THostile& H) {
                                         O->AfterScroll = TDataSetNotifyEvent(&H, &THostile::DataSetEvent);
                                     }};
auto HookName = [](const auto& Info) { return std::string(Info.param.Name); };
}  // namespace

class DeleteNodeTest : public HookTest {};

TEST_P(DeleteNodeTest, AHandlerInsideTheExpansionThatDeletesTheNodeKeepsItFromOnExpanding) {
    Tree->Selected = Root();
    Fired.Entries.clear();
    H.Expandings = 0;
    H.Act = [this] { Ada->Delete(); };
    ClickButton(Ada);
    EXPECT_EQ(H.Act, nullptr) << "the handler ran";
    EXPECT_EQ(H.Expandings, 0);
    EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"2 Bob York", "3 Cy Hull"}));
    ExpectEndedCleanly();
}

INSTANTIATE_TEST_SUITE_P(Hooks, DeleteNodeTest,
                         ::testing::Values(OnChangingHook, OnFireActionHook, CustomersAfterScrollHook,
                                           OrdersBeforeScrollHook),
                         HookName);

class DestroySourceTest : public HookTest {};

TEST_P(DestroySourceTest, AHandlerThatDestroysTheLevelsDataSourceLeavesNoChildPointingAtIt) {
    H.Act = [this] {
        delete OrdersSource;
        OrdersSource = nullptr;
    };
    ClickButton(Ada);
    EXPECT_EQ(OrdersSource, nullptr) << "the handler ran";
    ExpectNoForeignDataSource();
    ExpectEndedCleanly();
    ExpectUsable(4);  // the chain lost its middle link: items alone, under the root
    ExpectNoForeignDataSource();
}

INSTANTIATE_TEST_SUITE_P(Hooks, DestroySourceTest,
                         ::testing::Values(OnFireActionHook, OrdersBeforeScrollHook, OrdersAfterScrollHook),
                         HookName);

TEST_F(HandlerTest, AHandlerThatDestroysTheTreeMidWalkEndsTheExpansionAndReleasesTheDataset) {
    Orders->AfterScroll = TDataSetNotifyEvent(&H, &THostile::DataSetEvent);
    H.Act = [this] { delete Tree; };
    const TPoint P = ButtonOf(Ada);
    Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
    Tree = nullptr;
    EXPECT_EQ(H.Act, nullptr) << "the handler ran";
    EXPECT_EQ(Fired.Entries, (std::vector<std::string>{"+expand", "-expand", "+expand"}));
    for (TTable* T : {Customers, Orders, Items}) EXPECT_FALSE(T->ControlsDisabled()) << T->TableName();
}

TEST_F(HandlerTest, AnExpandingHandlerThatDestroysTheTreeEndsExpandv2) {
    // Expandv2 asks CanExpand, then expands the node, which asks OnExpanding a second time.
    struct TDestroysTree : TObject {
        TRameloView* Tree = nullptr;
        int Calls = 0;
        void Expanding(TObject*, TTreeNode*, bool&) {
            if (++Calls == 2) delete std::exchange(Tree, nullptr);
        }
    } K;
    K.Tree = Tree;
    Tree->OnExpanding = TTVExpandingEvent(&K, &TDestroysTree::Expanding);
    Ada->Expandv2();
    Tree = nullptr;
    EXPECT_EQ(K.Tree, nullptr);
}

TEST_F(HandlerTest, ADatasetOpenedBySelectingWhoseHandlerDeletesTheNodeEndsTheSelection) {
    ClickButton(Ada);
    TRameloNode* Order10 = Child(Ada, 0);
    ClickButton(Order10);
    TRameloNode* Tray = Child(Order10, 2);
    Tree->Selected = Child(Ada, 1);
    Items->Close();  // selecting Tray opens it again
    Items->AfterOpen = TDataSetNotifyEvent(&H, &THostile::DataSetEvent);
    H.Act = [Tray] { Tray->Delete(); };
    LeftClick(CenterOf(Tray->DisplayRect(true)));
    EXPECT_EQ(H.Act, nullptr) << "the handler ran";
    EXPECT_EQ(Texts(Order10), (std::vector<std::string>{"100 10 Tea 2", "101 10 Cups 4"}));
    EXPECT_EQ(static_cast<TTreeNode*>(Tree->Selected), Child(Ada, 1));
}
