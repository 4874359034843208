// The actions a popup menu offers at the node under the last right press, and running them:
// expansion, check marks, delete, and cut or copy remembered until a paste carries them out.
#include <deque>

#include "recordops.h"

namespace ramelo {

TRameloViewActions TDBCommonTreeView::Get_TreeViewActions() {
    TRameloViewActions R;
    TList* Selection = Get_SelectedNodes();
    if (Selection->Count() > 0 && FSelectStrategy != tssOneSelect) R << tvpClearSelect;
    auto* Node = dynamic_cast<TRameloNode*>(GetNodeAt(FPopupPoint.X, FPopupPoint.Y));
    if (!Node) return R;
    R << (Node->Expanded() ? tvpCollapseNode : tvpExpandNode);
    if (Node->Level() == 0) return R;
    if (Is_NodeToCheck(Node)) R << tvpChangeSelect << tvpRefreshSelect;
    // The root, selected under tssOneSelect, has no record to delete, move or copy.
    if (Selection->Count() == 0 || static_cast<TTreeNode*>(Selection->Get(0))->Level() == 0 ||
        InsertStrategy == tisNoInsert)
        return R;
    R << tvpDeleteSelect << tvpCutSelect << tvpCopySelect;
    if (FSelectStrategy != tssOneSelect && Selection->IndexOf(Node) >= 0) return R;
    if (FClipboardAction == tvpNoAction) return R;
    // A paste is offered where it would put the records it works on under the node's record.
    bool Target = false;
    With_PasteSelection([&] { Target = Is_CopyOrMoveTarget(Node, FClipboardAction); });
    if (Target) R << tvpPasteSelect;
    return R;
}

void TDBCommonTreeView::Execute_Action(TRameloNode* Node, TRameloViewAction Action) {
    if (!Node) return;
    switch (Action) {
        case tvpNoAction: break;
        case tvpExpandNode: Node->Expandv2(); break;
        case tvpCollapseNode: Node->Collapsev2(); break;
        case tvpDeleteSelect: DeleteSelectedNodes(); break;
        case tvpCutSelect:
        case tvpCopySelect:
            FClipboardAction = Action;
            // Under tssOneSelect the records are those of the node selected now: the press that
            // opens the menu for the paste selects the node pasted onto.
            FClipboardNode.reset();
            if (FSelectStrategy == tssOneSelect && Selected) FClipboardNode = std::make_unique<TTreeNodeGuard>(Selected);
            break;
        case tvpPasteSelect: {
            // A move or copy that raises keeps the pending action, so the paste can be repeated;
            // one whose handlers destroyed the tree leaves nothing to clear.
            TComponentGuard Self(this);
            const TRameloViewAction Pending = FClipboardAction;
            if (Pending != tvpNoAction && FSelectStrategy == tssOneSelect && !ClipboardNode()) {
                // What was cut or copied is gone (deleted, or its branch rebuilt): nothing to write.
                FClipboardAction = tvpNoAction;
                FClipboardNode.reset();
                try {
                    throw ERameloRecordError("The record that was cut or copied is no longer in the tree");
                } catch (EDatabaseError& E) {
                    Offer_DBError(E, Node, detail::DataSetOf(Node), Pending);
                }
                break;
            }
            With_PasteSelection([&] {
                if (Pending == tvpCutSelect)
                    Move(Node);
                else if (Pending == tvpCopySelect)
                    Copy(Node);
            });
            if (Self) {
                FClipboardAction = tvpNoAction;
                FClipboardNode.reset();
            }
            break;
        }
        case tvpChangeSelect:
            if (FSelectStrategy != tssOneSelect && Is_NodeToCheck(Node)) Node->Change_CheckStatus();
            break;
        case tvpClearSelect:
            if (FSelectStrategy != tssOneSelect) Uncheck_All();
            break;
        case tvpRefreshSelect: {
            // A refresh discards the node's children, checked ones among them, and its handlers
            // may change the tree: each node checked when the action began is refreshed once,
            // if it still exists by then.
            TList* Selection = Get_SelectedNodes();
            std::deque<TTreeNodeGuard> Nodes;
            for (int I = 0; I < Selection->Count(); ++I) Nodes.emplace_back(static_cast<TTreeNode*>(Selection->Get(I)));
            TComponentGuard Self(this);
            for (const TTreeNodeGuard& N : Nodes)
                if (Self && N) static_cast<TRameloNode*>(N.Node())->Refresh();
            break;
        }
        case tvpInsertNew: Node->Refresh(); break;
    }
}

void TDBCommonTreeView::Execute_PopupMenu(TRameloViewAction Action) {
    if (auto* Node = dynamic_cast<TRameloNode*>(GetNodeAt(FPopupPoint.X, FPopupPoint.Y))) Execute_Action(Node, Action);
}

}  // namespace ramelo
