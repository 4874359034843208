// TRameloNode: the record behind a node, its bookmark, and its place in the checked-nodes list.
#include <functional>
#include <utility>

#include "finally.h"
#include "ramelo.h"

namespace ramelo {

TRameloNode::TRameloNode(TTreeNodes* AOwner) : TTreeNode(AOwner) {
    FDataSource = nullptr;
    FBookmark = nullptr;
}

TRameloNode::~TRameloNode() {
    // Destruction goes on whatever the dataset does with the bookmark; an error while freeing
    // it cannot leave a destructor, so it ends here.
    try {
        ReleaseBookmark();
    } catch (...) {
        DropBookmark();
    }
    FDataSource = nullptr;
    // The list can hold a node whatever its state index (under tssOneSelect it holds the
    // selected node, box or not), and can hold it twice: every entry goes.
    if (TDBCommonTreeView* Tree = DBTree()) {
        while (Tree->FSelectedNodes->Remove(this) >= 0) {
        }
        if (Tree->FLastExpandedNode == this) Tree->FLastExpandedNode = nullptr;
    }
}

void TRameloNode::ReleaseBookmark() {
    TBookmark B = std::exchange(FBookmark, nullptr);
    if (TDataSet* Issuer = TDataSet::BookmarkIssuer(B)) Issuer->FreeBookmark(B);
}

void TRameloNode::DropBookmark() { FBookmark = nullptr; }

// By the class library's class chain: a dynamic_cast through the tree's deep hierarchy cost
// more than the rest of a leaf's expansion.
TDBCommonTreeView* TRameloNode::DBTree() const {
    TCustomTreeView* Tree = GetTreeView();
    return Tree && Tree->InheritsFrom(TDBCommonTreeView::StaticClass()) ? static_cast<TDBCommonTreeView*>(Tree)
                                                                         : nullptr;
}

void TRameloNode::Impact_SelectedNodesList() {
    TDBCommonTreeView* Tree = DBTree();
    if (!Tree) return;
    switch (StateIndex()) {
        case 1: Tree->FSelectedNodes->Remove(this); break;
        case 2: Tree->FSelectedNodes->Add(this); break;
        default: break;
    }
}

// The hooks raise application events, which may destroy this very node: nothing of it is
// touched once its guard says it is gone.
void TRameloNode::Expandv2() {
    TTreeNodeGuard Alive(this);
    TDBCommonTreeView* Tree = DBTree();
    if (Tree) Tree->CanExpand(this);
    if (Alive) Run_AfterHook(Tree, [this] { Expand(false); });
}

void TRameloNode::Collapsev2() {
    TTreeNodeGuard Alive(this);
    TDBCommonTreeView* Tree = DBTree();
    if (Tree) Tree->CanCollapse(this);
    if (Alive) Run_AfterHook(Tree, [this] { Collapse(false); });
}

void TRameloNode::Run_AfterHook(TDBCommonTreeView* Tree, const std::function<void()>& Step) {
    if (!Tree) {
        Step();
        return;
    }
    // The tree's logic has run for this node already; the class library's expansion or
    // collapse, which asks the same hook, must not build or discard the children again.
    TTreeNode* Saved = std::exchange(Tree->FHookAlreadyRun, this);
    TComponentGuard TreeHeld(Tree);  // the step's handlers may destroy the tree
    detail::TryFinally(Step, [&] {
        if (TreeHeld) Tree->FHookAlreadyRun = Saved;
    });
}

void TRameloNode::Refresh() {
    TTreeNodeGuard Alive(this);
    Collapsev2();
    if (Alive) Expandv2();
}

TRect TRameloNode::Get_StateIconRect() const {
    const TRect R = DisplayRect(true);
    TCustomTreeView* Tree = GetTreeView();
    int K = 1;
    if (Tree && ImageIndex() >= 0 && Tree->Images && ImageIndex() < Tree->Images->Count()) K = 2;
    TRect Result;
    Result.Left = R.Left - 16 * K;
    Result.Top = R.Bottom - 16;
    Result.Right = Result.Left + 16;
    Result.Bottom = R.Bottom;
    return Result;
}

void TRameloNode::Change_CheckStatus() {
    TDBCommonTreeView* Tree = DBTree();
    if (!Tree || !Tree->Is_NodeToCheck(this)) return;
    SetStateIndex(StateIndex() == STATEBOXARRAY[0] ? STATEBOXARRAY[1] : STATEBOXARRAY[0]);
    Impact_SelectedNodesList();
}

void TRameloNode::Change_RangeCheckStatus() {
    TDBCommonTreeView* Tree = DBTree();
    if (!Tree) return;
    TList* L = Tree->FSelectedNodes.get();
    if (L->Count() == 0) {
        Change_CheckStatus();
        return;
    }
    auto* Anchor = static_cast<TRameloNode*>(L->Get(0));
    if (Anchor->Level() != Level()) return;
    Tree->Uncheck_All();
    const bool Forward = Anchor->Index() < Index();
    const int Target = Index();
    for (auto* P = Anchor; P;) {
        if (P->StateIndex() != STATEBOXARRAY[1]) P->Change_CheckStatus();
        P = static_cast<TRameloNode*>(Forward ? P->getNextSibling() : P->getPrevSibling());
        if (P && (Forward ? P->Index() > Target : P->Index() < Target)) break;
    }
}

}  // namespace ramelo
