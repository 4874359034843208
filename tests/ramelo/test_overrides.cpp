// A descendant's overrides of the component's overridable operations take effect wherever the
// component calls them.
#include "chain_fixture.h"

using namespace rametest;

namespace {

// Each override leaves a trace a test can read: a counter, a changed text or flag, or a recorded
// action. Most still call the base method, so the tree keeps working while it is observed.
class TCustomizedTree : public TRameloView {
public:
    using TRameloView::TRameloView;
    int CurrentLookups = 0, Fires = 0, Builds = 0, Collapses = 0, EdgeChecks = 0;
    bool RefuseSources = false, DestroyOnEdgeCheck = false;
    std::vector<TRameloViewAction> Writes;  // the actions Perform_CopyOrMove was called with

protected:
    bool Verify_LastDataSource(TDataSource* DataSource) override {
        // The base check runs even when the answer will be a refusal; the override can only narrow
        // what the base accepts.
        const bool Ok = TRameloView::Verify_LastDataSource(DataSource);
        return Ok && !RefuseSources;
    }
    AnsiString Build_DisplayString(TDataSet* DataSet) override {
        return "#" + DataSet->FieldByName("id")->AsString();
    }
    void Set_HasChildren(TTreeNode* Node, TTreeNodePhase Phase) override {
        // The base goes first, since it sets the same flag and would otherwise undo the change
        // made for the customers.
        TRameloView::Set_HasChildren(Node, Phase);
        if (Node->Level() == 1) Node->SetHasChildren(false);  // customers show no button
    }
    TDataSource* Get_CurrentDataSource(TTreeNode* Node) override {
        ++CurrentLookups;
        return TRameloView::Get_CurrentDataSource(Node);
    }
    void Build_Expand(TTreeNode* Node) override {
        ++Builds;
        TRameloView::Build_Expand(Node);
    }
    void Build_Collapse(TTreeNode* Node) override {
        ++Collapses;
        TRameloView::Build_Collapse(Node);
    }
    // Only records the call. As the base is not called, the override itself writes nothing to the
    // database.
    void Perform_CopyOrMove(TRameloNode*, TRameloViewAction Action) override { Writes.push_back(Action); }
    void Compute_TreeMoves(int X, int Y) override {
        ++EdgeChecks;
        if (DestroyOnEdgeCheck) {
            // The object is gone after this, so the method returns at once without touching a
            // member, and its caller must notice the destruction too.
            delete this;
            return;
        }
        TRameloView::Compute_TreeMoves(X, Y);
    }
    void Fire_Action(TRameloViewAction Action, bool BeginPhase) override {
        ++Fires;
        TRameloView::Fire_Action(Action, BeginPhase);
    }
};

}  // namespace

class OverrideTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        Custom = MakeTree<TCustomizedTree>();
    }
    TCustomizedTree* Custom = nullptr;
};

TEST_F(OverrideTest, ExpansionByTheNodeUsesEveryOverride) {
    TTreeNode* R = Custom->Items->GetFirstNode();
    static_cast<TRameloNode*>(R)->Expandv2();
    EXPECT_EQ(Texts(R), (std::vector<std::string>{"#1", "#2", "#3"}));
    EXPECT_FALSE(R->getFirstChild()->HasChildren());
    EXPECT_EQ(Custom->Builds, 1);
    EXPECT_GE(Custom->CurrentLookups, 1);
    // One expansion fires twice, once for its begin and once for its end.
    EXPECT_EQ(Custom->Fires, 2);
}

TEST_F(OverrideTest, FullExpandAndCollapseGoThroughTheOverrides) {
    Custom->FullExpandv2(nullptr);
    EXPECT_EQ(Custom->Items->Count(), 11);
    // One root, three customers, three orders and four items make eleven. The orders are reached
    // although the override took the customers' children flag away, so full expansion does not
    // depend on that flag.
    EXPECT_EQ(Custom->Builds, 1 + 3 + 3 + 4);  // every node reached, leaves included
    Custom->FullCollapsev2(nullptr);
    // Only the root is collapsed; the nodes below go with it and get no call of their own.
    EXPECT_EQ(Custom->Collapses, 1);
    EXPECT_EQ(Custom->Items->Count(), 1);
}

TEST_F(OverrideTest, ExpandButtonClickReachesTheOverriddenBuild) {
    TTreeNode* R = Custom->Items->GetFirstNode();
    const TRect Label = R->DisplayRect(true);
    // X stays -1 until the scan, moving right towards the label at half its height, meets the
    // first point on the button.
    TPoint Button{-1, (Label.Top + Label.Bottom) / 2};
    for (int X = 0; X < Label.Left && Button.X < 0; ++X)
        if (Custom->GetHitTestInfoAt(X, Button.Y).Contains(htOnButton)) Button.X = X;
    ASSERT_GE(Button.X, 0) << "the root shows an expand button";
    Custom->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Button.X, Button.Y));
    Custom->Perform(WM_LBUTTONUP, 0, MAKELPARAM(Button.X, Button.Y));
    EXPECT_EQ(Custom->Builds, 1);
    EXPECT_TRUE(R->Expanded());
}

TEST_F(OverrideTest, ARefusedDataSourceIsNotTaken) {
    Custom->RefuseSources = true;
    Custom->LastDataSource = OrdersSource;
    EXPECT_EQ(Custom->LastDataSource(), ItemsSource);
}

TEST_F(OverrideTest, MovesCopiesAndTheEdgeScrollingGoThroughTheOverrides) {
    Custom->FullExpandv2(nullptr);
    auto* Order = static_cast<TRameloNode*>(Custom->Items->GetFirstNode()->getFirstChild()->getFirstChild());
    Custom->Move(Order);
    Custom->Copy(Order);
    Custom->Execute_Action(Order, tvpCutSelect);
    Custom->Execute_Action(Order, tvpPasteSelect);
    // Four calls make three writes: cutting only prepares, and the paste after it is passed on as
    // tvpCutSelect, the same action Move uses.
    EXPECT_EQ(Custom->Writes, (std::vector<TRameloViewAction>{tvpCutSelect, tvpCopySelect, tvpCutSelect}));
    Custom->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(Custom->EdgeChecks, 1);
}

TEST_F(OverrideTest, RegressionAnEdgeScrollingOverrideThatDestroysTheTreeEndsTheMouseMove) {
    struct Moves : TObject {
        int Count = 0;
        void Move(TObject*, TShiftState, int, int) { ++Count; }
    } App;
    Custom->OnMouseMove = TMouseMoveEvent(&App, &Moves::Move);
    Custom->DestroyOnEdgeCheck = true;
    // The guard turns false when the tree is destroyed, so the test can ask about it without
    // touching the freed object.
    TComponentGuard Alive(Custom);
    Custom->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    EXPECT_FALSE(Alive);
    // The edge check runs before the application's handler. Once the tree is gone the mouse move
    // must end there; the count lives in App, which outlasts the tree.
    EXPECT_EQ(App.Count, 0);
}
