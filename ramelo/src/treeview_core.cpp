// The component's core: construction, the root node, the level list climbed from
// LastDataSource, the node-to-data-source lookups, the counters and the event dispatchers.
#include <algorithm>
#include <vector>

#include "ramelo.h"

namespace ramelo {

namespace {
// A component being destroyed counts as gone: nothing may climb through it or watch it again.
template <class T>
T* Alive(T* C) {
    return C && !C->ComponentState().Contains(csDestroying) ? C : nullptr;
}
}  // namespace

TDBCommonTreeView::TDBCommonTreeView(TComponent* AOwner) : TDBBasicTreeView(AOwner) {
    SeparatorString = " ";
    FLevelList = std::make_unique<TList>();
    FSelectedNodes = std::make_unique<TList>();
    Set_RootText(AnsiString());
    AutoScroll = true;
    DisplayStrategy = ndsOnVisible;
    Set_SelectStrategy(tssOneSelect);
    SelectBehaviour = tsbOneisNotMany;
    SetReadOnly(true);
    FLastExpandedNode = nullptr;
    InsertStrategy = tisNoInsert;
    FCopyModifier = false;
    QueryControl = true;
    OnTreeDBError = nullptr;
    OnAskQuery = nullptr;
    OnFireAction = nullptr;
    OnTreeNodeAction = nullptr;
    OnTreeViewAction = nullptr;
    FClipboardAction = tvpNoAction;
    FPopupPoint = TPoint{0, 0};
    Reset_Counters();
}

TDBCommonTreeView::~TDBCommonTreeView() {
    // The nodes go first, while both lists still exist: each node frees its bookmark and
    // leaves the checked-nodes list as it is destroyed. Marked as destroying, the tree raises
    // no event to the application on the way.
    Destroying();
    FDestroyingTree = true;
    Items->Clear();
    FLastExpandedNode = nullptr;
}

void TDBCommonTreeView::CreateWnd() {
    TDBBasicTreeView::CreateWnd();
    Initialize_Tree();
}

TTreeNode* TDBCommonTreeView::CreateNode() { return new TRameloNode(Items); }

void TDBCommonTreeView::Initialize_Tree() {
    Items->Clear();
    TTreeNode* Root = Items->Add(nullptr, FRootText);
    Set_HasChildren(Root, tnpExpand);
}

void TDBCommonTreeView::Set_RootText(AnsiString Value) {
    FRootText = std::move(Value);
    if (Items->Count() > 0) {
        TTreeNode* Root = Items->GetFirstNode();
        Root->SetText(FRootText);
        Root->SetHasChildren(true);
    }
}

void TDBCommonTreeView::Set_LastDataSource(TDataSource* Value) {
    // The data source set last is watched since: a free notification goes only with one of the
    // two components, and then the tree forgets it.
    const bool Watched = Value && Value == FLastDataSource;
    if (Verify_LastDataSource(Value)) {
        FLastDataSource = Value;
        if (!Watched) Watch(Value);
    }
}

bool TDBCommonTreeView::ChainHolds(TDataSource* DataSource) const {
    if (FLevelCount != static_cast<int>(FChain.size())) return false;
    if (!Alive(DataSource) || !Alive(DataSource->DataSet())) return FChain.empty();
    TDataSource* Current = DataSource;
    for (const TChainLevel& L : FChain) {
        if (Current != L.Source || Alive(Current->DataSet()) != L.DataSet) return false;
        Current = L.Linked ? L.DataSet->GetDataSource() : nullptr;
    }
    // The climb ends where the chain does: at a level without a master, or back in the chain.
    return !Current ||
           std::any_of(FChain.begin(), FChain.end(), [&](const TChainLevel& L) { return L.Source == Current; });
}

bool TDBCommonTreeView::Verify_LastDataSource(TDataSource* DataSource) {
    // The chain is climbed anew at every call (every expansion asks); the level list and the
    // watches are renewed only when the climb differs from the last one.
    if (ChainHolds(DataSource)) return true;
    FClimb.clear();
    auto Climbed = [&](TDataSource* S) {
        return std::any_of(FClimb.begin(), FClimb.end(), [&](const TChainLevel& L) { return L.Source == S; });
    };
    // A chain of masters that loops back on itself ends at the first data source met again.
    if (Alive(DataSource) && Alive(DataSource->DataSet()))
        for (TDataSource* Current = DataSource; Current && !Climbed(Current);) {
            TDataSet* D = Alive(Current->DataSet());
            // Only tables and queries have masters; a dataset met last time is of the class it was.
            const std::size_t I = FClimb.size();
            const bool Known = D && I < FChain.size() && FChain[I].Source == Current && FChain[I].DataSet == D;
            const bool Linked = Known ? FChain[I].Linked : D && (D->Is<TTable>() || D->Is<TQuery>());
            FClimb.push_back({Current, D, Linked});
            Current = Linked ? D->GetDataSource() : nullptr;
        }
    if (FClimb == FChain && FLevelCount == static_cast<int>(FChain.size())) return true;
    FChain.swap(FClimb);
    FLevelList->Clear();
    for (const TChainLevel& L : FChain) {
        FLevelList->Add(L.Source);
        Watch(L.Source);
    }
    FLevelCount = FLevelList->Count();
    return true;
}

TDataSource* TDBCommonTreeView::LevelDataSource(int Index) const {
    return static_cast<TDataSource*>(FLevelList->Get(Index));
}

TDataSource* TDBCommonTreeView::Get_ParentDataSource(TTreeNode* Node) {
    return static_cast<TDataSource*>(FLevelList->Get(FLevelCount - Node->Level()));
}

TDataSource* TDBCommonTreeView::Get_CurrentDataSource(TTreeNode* Node) {
    const int L = Node->Level();
    if (L >= FLevelCount) throw ERameloInvalidLevelError(SInvalidLevel);
    return static_cast<TDataSource*>(FLevelList->Get(FLevelCount - L - 1));
}

void TDBCommonTreeView::Reset_Counters() {
    FErrorCount = 0;
    FMovedCount = 0;
    FCopiedCount = 0;
    FDeletedCount = 0;
}

void TDBCommonTreeView::Set_ImageIndexes(TTreeNode*, TTreeNodePhase) {}
void TDBCommonTreeView::Set_HasChildren(TTreeNode*, TTreeNodePhase) {}

void TDBCommonTreeView::Do_TreeDBError(EDatabaseError* E, TRameloNode* NodeAt, TDataSet* Table,
                                       TRameloViewAction Action, TDataAction& ErrAction) {
    ErrAction = daFail;
    if (OnTreeDBError.Assigned()) OnTreeDBError(this, E, NodeAt, Table, Action, ErrAction);
}

void TDBCommonTreeView::Do_TreeViewAction(TRameloNode* NodeAt, TRameloViewAction Action, bool& Continue) {
    Continue = true;
    if (OnTreeViewAction.Assigned()) OnTreeViewAction(this, NodeAt, Action, Continue);
}

void TDBCommonTreeView::Do_TreeNodeAction(TRameloNode* NodeFrom, TRameloNode* NodeAt, TDataSet* TableFrom,
                                          TDataSet* TableAt, TRameloViewAction Action, bool& Continue) {
    Continue = true;
    if (OnTreeNodeAction.Assigned()) OnTreeNodeAction(this, NodeFrom, NodeAt, TableFrom, TableAt, Action, Continue);
}

void TDBCommonTreeView::Do_AskQuery(const int Level, AnsiString& DatabaseName, AnsiString& TableName,
                                    AnsiString& MasterFields) {
    if (OnAskQuery.Assigned()) OnAskQuery(this, Level, DatabaseName, TableName, MasterFields);
}

void TDBCommonTreeView::Fire_Action(TRameloViewAction Action, bool BeginPhase) {
    if (OnFireAction.Assigned()) OnFireAction(this, Action, BeginPhase);
}

void TDBCommonTreeView::Watch(TDataSource* DataSource) {
    if (!Alive(DataSource)) return;
    FreeNotification(DataSource);
    if (TDataSet* D = Alive(DataSource->DataSet())) FreeNotification(D);
}

void TDBCommonTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TDBBasicTreeView::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && !FDestroyingTree) Forget(AComponent);
}

void TDBCommonTreeView::Forget(TComponent* AComponent) {
    // A node loses its record with the data source or the dataset it came from. A departing
    // dataset frees the bookmarks it handed out itself; otherwise the node frees its own.
    for (TTreeNode* N = Items->GetFirstNode(); N; N = N->GetNext()) {
        auto* R = static_cast<TRameloNode*>(N);
        if (R->BookmarkIssuer() == AComponent)
            R->DropBookmark();
        else if (R->DataSource() == AComponent)
            R->ReleaseBookmark();
        if (R->DataSource() == AComponent) R->SetDataSource(nullptr);
    }
    if (AComponent == FLastDataSource) FLastDataSource = nullptr;
    bool InChain = FLevelList->IndexOf(AComponent) >= 0;
    for (int I = 0; I < FLevelList->Count() && !InChain; ++I)
        InChain = static_cast<TDataSource*>(FLevelList->Get(I))->DataSet == AComponent;
    // The chain is read again without the departing link (Alive skips what is being destroyed).
    if (InChain) Verify_LastDataSource(FLastDataSource);
}

VCL_CLASS_BEGIN(TDBBasicTreeView, TTreeView)
VCL_CLASS_END(TDBBasicTreeView, TTreeView)

VCL_CLASS_BEGIN(TDBCommonTreeView, TDBBasicTreeView)
    Published("AutoScroll", &Self::AutoScroll);
    Published("SeparatorString", &Self::SeparatorString);
    Published("LastDataSource", &Self::LastDataSource);
    Published("RootText", &Self::RootText);
    Published("QueryControl", &Self::QueryControl);
    Published("DisplayStrategy", &Self::DisplayStrategy);
    Published("SelectStrategy", &Self::SelectStrategy);
    Published("SelectBehaviour", &Self::SelectBehaviour);
    Published("InsertStrategy", &Self::InsertStrategy);
    Published("OnTreeDBError", &Self::OnTreeDBError, "TTreeDBErrorEvent");
    Published("OnAskQuery", &Self::OnAskQuery, "TAskQueryEvent");
    Published("OnFireAction", &Self::OnFireAction, "TFireActionEvent");
    Published("OnTreeNodeAction", &Self::OnTreeNodeAction, "TTreeNodeActionEvent");
    Published("OnTreeViewAction", &Self::OnTreeViewAction, "TTreeViewActionEvent");
VCL_CLASS_END(TDBCommonTreeView, TDBBasicTreeView)

}  // namespace ramelo
