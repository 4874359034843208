// Drag and drop inside the tree: which nodes accept the dragged selection, and the move or
// copy a drop starts.
#include "ramelo.h"

namespace ramelo {

namespace {
// The levels a selection may be dropped on form a set of levels 0 to 255.
constexpr int MaxSetLevel = 255;

// Whether Target lies on the dragged node's level or the one above.
bool OnDropLevel(const TTreeNode* Target, const TTreeNode* Dragged) {
    const int L = Dragged->Level();
    return Target->Level() <= MaxSetLevel && (Target->Level() == L - 1 || Target->Level() == L);
}
}  // namespace

bool TDBCommonTreeView::Is_DropTarget(TTreeNode* Target) {
    auto* T = dynamic_cast<TRameloNode*>(Target);
    auto* S = dynamic_cast<TRameloNode*>(static_cast<TTreeNode*>(Selected));
    return T && S && T->Level() != 0 && T != S && S->Parent() != T;
}

void TDBCommonTreeView::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    if (Source != static_cast<TObject*>(this)) {
        TDBBasicTreeView::DragOver(Source, X, Y, State, Accept);
        return;
    }
    TComponentGuard Self(this);  // an override of the edge scrolling may do anything
    Compute_TreeMoves(X, Y);
    if (!Self) return;
    TTreeNode* Target = GetNodeAt(X, Y);
    Accept = InsertStrategy == tisInsert && Is_DropTarget(Target);
    if (Accept && FSelectStrategy != tssOneSelect) {
        auto* S = static_cast<TRameloNode*>(static_cast<TTreeNode*>(Selected));
        if (Get_SelectedNodes()->Count() == 0 && SelectBehaviour == tsbOneisMany) S->Change_CheckStatus();
        Accept = Get_SelectedNodes()->IndexOf(S) >= 0;
    }
    // Every strategy refuses the levels a drop would pass over, so no node shows as a target
    // that the drop then ignores; the move's own rules refuse the rest as a paste does (a
    // target on the last level or checked itself, one without a key, the records' own parent
    // for a move, a record under itself).
    Accept = Accept && OnDropLevel(Target, GetSelected()) && Is_CopyOrMoveTarget(Target, DropAction());
    if (!Accept) SetDropTarget(nullptr);
}

void TDBCommonTreeView::DragDrop(TObject* Source, int X, int Y) {
    if (Source != static_cast<TObject*>(this)) {
        TDBBasicTreeView::DragDrop(Source, X, Y);
        return;
    }
    TTreeNode* Target = GetNodeAt(X, Y);
    if (InsertStrategy != tisInsert || !Is_DropTarget(Target) || !OnDropLevel(Target, GetSelected()) ||
        !Is_CopyOrMoveTarget(Target, DropAction()))
        return;
    auto* T = static_cast<TRameloNode*>(Target);
    if (FCopyModifier)
        Copy(T);
    else
        Move(T);
}

void TDBCommonTreeView::DoEndDrag(TObject* Target, int X, int Y) {
    TComponentGuard Self(this);  // OnEndDrag may destroy the tree
    TDBBasicTreeView::DoEndDrag(Target, X, Y);
    if (!Self) return;
    SetDropTarget(nullptr);
    Refresh();
}

}  // namespace ramelo
