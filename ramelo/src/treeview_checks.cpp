// Check marks: which nodes may carry one under each selection strategy, and the mouse and
// keyboard input that toggles them or targets the popup menu.
#include "ramelo.h"

namespace ramelo {

void TDBCommonTreeView::Set_SelectStrategy(TTreeSelectStrategy Value) { FSelectStrategy = Value; }

TList* TDBCommonTreeView::Get_SelectedNodes() {
    if (FSelectStrategy == tssOneSelect) {
        FSelectedNodes->Clear();
        // A paste works on the node selected at the cut or copy, not on the one pasted onto.
        if (TTreeNode* S = FPasting ? ClipboardNode() : static_cast<TTreeNode*>(Selected)) FSelectedNodes->Add(S);
    }
    return FSelectedNodes.get();
}

TRameloNode* TDBCommonTreeView::ClipboardNode() const {
    return FClipboardNode ? static_cast<TRameloNode*>(FClipboardNode->Node()) : nullptr;
}

bool TDBCommonTreeView::Is_LevelToCheck(TRameloNode* Node) {
    if (!StateImages) return false;
    if (Node->Level() <= 0) return false;
    switch (FSelectStrategy) {
        case tssMultiSelect:
        case tssMultiSelectOnOneLevel: return true;
        case tssMultiSelectOnLast: return Node->Level() == FLevelCount;
        case tssMultiSelectOnTag: {
            TDataSource* DS = Node->DataSource();
            TDataSet* D = DS ? static_cast<TDataSet*>(DS->DataSet) : nullptr;
            return D && D->Tag != 0;
        }
        default: return false;
    }
}

bool TDBCommonTreeView::Is_NodeToCheck(TRameloNode* Node) {
    if (!StateImages || Node->Level() <= 0) return false;
    if (FSelectStrategy != tssMultiSelectOnOneLevel) return Is_LevelToCheck(Node);
    TList* L = Get_SelectedNodes();
    return L->Count() == 0 || static_cast<TRameloNode*>(L->Get(0))->Level() == Node->Level();
}

void TDBCommonTreeView::Uncheck_All() {
    // Every round takes the first entry off, so the loop ends whatever the entries' states and
    // whatever the strategy lets toggle now. An entry can be listed unchecked (the selected
    // node under tssOneSelect) and stays unchecked.
    while (FSelectedNodes->Count() > 0) {
        auto* First = static_cast<TRameloNode*>(FSelectedNodes->Get(0));
        FSelectedNodes->Delete(0);
        if (First->StateIndex() == STATEBOXARRAY[1]) First->SetStateIndex(STATEBOXARRAY[0]);
    }
}

void TDBCommonTreeView::KeyPress(char& Key) {
    auto* S = dynamic_cast<TRameloNode*>(static_cast<TTreeNode*>(Selected));
    if (S && FSelectStrategy != tssOneSelect && Key == ' ') {
        S->Change_CheckStatus();
        Key = '\0';
        return;
    }
    TDBBasicTreeView::KeyPress(Key);
}

void TDBCommonTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (auto* N = dynamic_cast<TRameloNode*>(static_cast<TTreeNode*>(Selected)); N && Shift.Contains(ssLeft)) {
        if (FSelectStrategy != tssOneSelect && N->StateIndex() > 0 && PtInRect(N->Get_StateIconRect(), TPoint{X, Y})) {
            if (Shift.Contains(ssShift))
                N->Change_RangeCheckStatus();
            else
                N->Change_CheckStatus();
        }
    }
    if (Shift.Contains(ssRight) && PopupMenu) {
        if (auto* M = dynamic_cast<TRameloNode*>(GetNodeAt(X, Y))) {
            // Selecting raises OnChanging, whose handler may delete the node or the tree.
            TTreeNodeGuard Alive(M);
            TComponentGuard Self(this);
            M->SetFocused(true);
            if (Alive) M->SetSelected(true);
            if (!Self) return;
        }
        FPopupPoint = TPoint{X, Y};
    }
    TDBBasicTreeView::MouseDown(Button, Shift, X, Y);
}

void TDBCommonTreeView::WMRButtonDown(TWMMouse& Message) {
    if (!PopupMenu) {
        TDBBasicTreeView::WMRButtonDown(Message);
        return;
    }
    if (ControlStyle.Contains(csNoStdEvents)) return;
    MouseDown(mbRight, KeysToShiftState(Message.Keys), Message.XPos, Message.YPos);
}

}  // namespace ramelo
