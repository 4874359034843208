// Lazy browsing: children built from the detail records when a node expands, discarded when
// it collapses, and the datasets moved onto a node's records before it becomes selected.
#include <deque>
#include <functional>

#include "finally.h"
#include "ramelo.h"

namespace ramelo {

using detail::TClosingSteps;
using detail::TryFinally;

bool TDBCommonTreeView::CanChange(TTreeNode* Node) {
    Go_toBookMark(Node);
    return TDBBasicTreeView::CanChange(Node);
}

bool TDBCommonTreeView::CanExpand(TTreeNode* Node) {
    if (Node != FHookAlreadyRun) Build_Expand(Node);
    return TDBBasicTreeView::CanExpand(Node);
}

bool TDBCommonTreeView::CanCollapse(TTreeNode* Node) {
    const bool Allowed = TDBBasicTreeView::CanCollapse(Node);
    if (Allowed && Node != FHookAlreadyRun) Build_Collapse(Node);
    return Allowed;
}

void TDBCommonTreeView::Run_Announced(TRameloViewAction Action, TDataSet* D, const std::function<void()>& Body,
                                      const std::function<void()>& BeforeUnlock) {
    // A handler called on the way may destroy the dataset; its control lock goes with it.
    TComponentGuard DataSet(D);
    bool Disabled = false, Locked = false;
    TryFinally(
        [&] {
            Fire_Action(Action, true);
            if (DataSet) {
                D->DisableControls();
                Disabled = true;
            }
            Items->BeginUpdate();
            Locked = true;
            Body();
        },
        [&] {
            TClosingSteps Closing;
            Closing.Run(BeforeUnlock);
            if (Locked) Closing.Run([&] { Items->EndUpdate(); });
            if (Disabled && DataSet) Closing.Run([&] { D->EnableControls(); });
            Closing.Run([&] { Fire_Action(Action, false); });
            Closing.Finish();
        });
}

void TDBCommonTreeView::Build_Expand(TTreeNode* Node) {
    if (ComponentState().Contains(csDesigning)) return;
    Set_LastDataSource(FLastDataSource);
    if (Node->Level() >= FLevelCount) return;
    TDataSource* DS = Get_CurrentDataSource(Node);
    // A last level whose data source has no dataset is a level without records.
    TDataSet* D = DS ? static_cast<TDataSet*>(DS->DataSet) : nullptr;
    // Application handlers run on the way (notifications, selection, dataset events) and may
    // destroy the node or the dataset; each is looked at again after them.
    TTreeNodeGuard Alive(Node);
    TComponentGuard DataSet(D);
    // The selection re-reads the detail range through its master link and the walk starts
    // with First: one expansion, one read, in whole pages.
    TReadScope OneRead(D);
    Run_Announced(
        tvpExpandNode, D,
        [&] {
            if (!Alive) return;
            Node->DeleteChildren();
            if (Node == FLastExpandedNode) {
                if (DataSet) {
                    D->Close();
                    D->Open();
                }
                Go_toBookMark(Node);
            } else {
                Node->SetSelected(true);
            }
            if (!Alive) return;
            FLastExpandedNode = Node;
            if (!DataSet) return;
            if (!D->Active) D->Open();
            if (!D->Eof()) D->First();
            Watch(DS);
            while (Alive && DataSet && !D->Eof()) {
                TBookmark B = D->GetBookmark();
                TRameloNode* Child = nullptr;
                try {
                    Child = static_cast<TRameloNode*>(Items->AddChild(Node, Build_DisplayString(D)));
                } catch (...) {
                    if (DataSet) D->FreeBookmark(B);
                    throw;
                }
                Child->SetDataSource(DS);
                Child->SetBookmark(B, D);
                Set_ImageIndexes(Child, tnpExpand);
                Set_HasChildren(Child, tnpExpand);
                if (DataSet) D->Next();
            }
        },
        [&] {
            // Children added before a failure stay; a node left without any loses its button.
            if (Alive && !Node->getFirstChild()) Node->SetHasChildren(false);
        });
}

void TDBCommonTreeView::Build_Collapse(TTreeNode* Node) {
    if (Node->Level() >= FLevelCount) return;
    TDataSource* DS = Get_CurrentDataSource(Node);
    TDataSet* D = DS ? static_cast<TDataSet*>(DS->DataSet) : nullptr;
    TTreeNodeGuard Alive(Node);
    Run_Announced(
        tvpCollapseNode, D,
        [&] {
            if (Alive && Node->HasChildren()) Node->DeleteChildren();
        },
        [&] {
            TClosingSteps Closing;
            if (Alive) Closing.Run([&] { Node->SetSelected(true); });
            if (Alive)
                Closing.Run([&] {
                    Set_ImageIndexes(Node, tnpCollapse);
                    Set_HasChildren(Node, tnpCollapse);
                });
            Closing.Finish();
        });
}

void TDBCommonTreeView::Go_toBookMark(TTreeNode* Node) {
    if (!Node || Node->Level() == 0) return;
    // Guarded: moving a dataset raises its events, whose handlers may change the tree.
    std::deque<TTreeNodeGuard> Path;
    for (TTreeNode* P = Node; P && P->Level() > 0; P = P->Parent()) Path.emplace_front(P);
    for (const TTreeNodeGuard& Guard : Path) {
        auto* P = static_cast<TRameloNode*>(Guard.Node());
        if (!P) return;
        TDataSource* DS = Get_ParentDataSource(P);
        TDataSet* D = DS ? static_cast<TDataSet*>(DS->DataSet) : nullptr;
        // A node whose dataset went away has no record left to go to.
        if (!D || !P->Bookmark()) continue;
        // A bookmark only means something to the dataset that issued it; the chain was changed
        // under the tree since this node was built.
        if (P->BookmarkIssuer() != D)
            throw EDatabaseError("The node '" + P->Text() + "' was built from another dataset; expand its parent again");
        if (!D->Active) D->Open();
        D->GotoBookmark(P->Bookmark());
    }
}

void TDBCommonTreeView::Synchronize_On(TRameloNode* Node) {
    if (Node) Go_toBookMark(Node);
}

AnsiString TDBCommonTreeView::Build_DisplayString(TDataSet* DataSet) {
    AnsiString Text;
    for (int I = 0; I < DataSet->FieldCount(); ++I) {
        TField* F = DataSet->Fields[I];
        const bool Counted = DisplayStrategy == ndsOnVisible ? F->Visible() : F->Tag != 0;
        if (!Counted) continue;
        if (!Text.empty()) Text += SeparatorString;
        Text += F->DisplayText();
    }
    return Text;
}

void TDBCommonTreeView::FullExpandv2(TTreeNode* Node) {
    TTreeNode* S = Node ? Node : Items->GetFirstNode();
    if (!S) return;  // no root yet: nothing to expand
    TTreeNodeGuard Alive(S);
    static_cast<TRameloNode*>(S)->Expandv2();
    // Each child is expanded completely before its next sibling is looked up; a handler that
    // destroys the child or the branch ends the walk there.
    for (TTreeNode* C = Alive ? S->getFirstChild() : nullptr; C;) {
        TTreeNodeGuard Child(C);
        FullExpandv2(C);
        C = Child && Alive ? C->getNextSibling() : nullptr;
    }
    if (Alive) S->SetSelected(true);
}

void TDBCommonTreeView::FullCollapsev2(TTreeNode* Node) {
    TTreeNode* S = Node ? Node : Items->GetFirstNode();
    if (!S) return;
    if (auto* R = dynamic_cast<TRameloNode*>(S))
        R->Collapsev2();
    else
        S->Collapse(true);
}

void TRameloView::Set_ImageIndexes(TTreeNode* Node, TTreeNodePhase Phase) {
    if (Phase != tnpExpand) return;
    if (Images) {
        Node->SetImageIndex(Node->Level());
        Node->SetSelectedIndex(Node->Level());
    }
    if (Is_LevelToCheck(static_cast<TRameloNode*>(Node))) Node->SetStateIndex(STATEBOXARRAY[0]);
}

void TRameloView::Set_HasChildren(TTreeNode* Node, TTreeNodePhase) { Node->SetHasChildren(Node->Level() < LevelCount()); }

VCL_CLASS_BEGIN(TRameloView, TDBCommonTreeView)
VCL_CLASS_END(TRameloView, TDBCommonTreeView)

}  // namespace ramelo
