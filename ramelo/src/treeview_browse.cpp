// Lazy browsing: children built from the detail records when a node expands, discarded when
// it collapses, and the datasets moved onto a node's records before it becomes selected.
#include <functional>

#include "finally.h"
#include "ramelo.h"

namespace ramelo {

using detail::TClosingSteps;
using detail::TryFinally;

namespace {
// What an expansion or a collapse works on, held across the application code it runs (event
// handlers, dataset events, overridden hooks), any of which may destroy the node, the level's
// data source or its dataset. The step goes on only while all of them are there.
class THeldStep {
public:
    THeldStep(TTreeNode* Node, TDataSource* Source, TDataSet* DataSet)
        : FNode(Node), FSource(Source), FDataSet(DataSet), FHadSource(Source), FHadDataSet(DataSet) {}
    bool Intact() const { return FNode && (FSource || !FHadSource) && (FDataSet || !FHadDataSet); }
    bool NodeAlive() const { return bool(FNode); }
    bool DataSetAlive() const { return bool(FDataSet); }

private:
    TTreeNodeGuard FNode;
    TComponentGuard FSource;
    TComponentGuard FDataSet;
    bool FHadSource, FHadDataSet;
};
}  // namespace

// The hooks hand Node on only while it exists: the component's own step before the inherited
// one runs application code that may destroy it (and the tree with it).
bool TDBCommonTreeView::CanChange(TTreeNode* Node) {
    TTreeNodeGuard Alive(Node);
    Go_toBookMark(Node);
    if (Node && !Alive) return false;
    return TDBBasicTreeView::CanChange(Node);
}

bool TDBCommonTreeView::CanExpand(TTreeNode* Node) {
    TTreeNodeGuard Alive(Node);
    if (Node != FHookAlreadyRun) Build_Expand(Node);
    return Alive && TDBBasicTreeView::CanExpand(Node);
}

bool TDBCommonTreeView::CanCollapse(TTreeNode* Node) {
    TTreeNodeGuard Alive(Node);
    const bool Allowed = TDBBasicTreeView::CanCollapse(Node);
    if (!Alive) return false;
    if (Allowed && Node != FHookAlreadyRun) Build_Collapse(Node);
    return Allowed && Alive;
}

void TDBCommonTreeView::Run_Announced(TRameloViewAction Action, TDataSet* D, const std::function<void()>& Body,
                                      const std::function<void()>& BeforeUnlock) {
    // A handler called on the way may destroy the dataset, whose control lock goes with it, or
    // the tree, which leaves only the dataset's lock to release.
    TComponentGuard Self(this);
    TComponentGuard DataSet(D);
    bool Disabled = false, Locked = false;
    TryFinally(
        [&] {
            Fire_Action(Action, true);
            if (!Self) return;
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
            if (Self) Closing.Run(BeforeUnlock);
            if (Locked && Self) Closing.Run([&] { Items->EndUpdate(); });
            if (Disabled && DataSet) Closing.Run([&] { D->EnableControls(); });
            if (Self) Closing.Run([&] { Fire_Action(Action, false); });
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
    const THeldStep Held(Node, DS, D);
    // The selection moves the detail's master, and the detail's range is read when the walk
    // first looks at it: one expansion, one read, in whole pages.
    TReadScope OneRead(D);
    // Only an expansion that walked all its records may take the node's button away; one that
    // failed or lost what it worked on leaves it, so the user can try again.
    bool Completed = false;
    // One child for D's current record, then on to the next record.
    auto AddRecordNode = [&] {
        const AnsiString Text = Build_DisplayString(D);
        if (!Held.Intact()) return;
        TBookmark B = D->GetBookmark();
        TRameloNode* Child = nullptr;
        try {
            Child = static_cast<TRameloNode*>(Items->AddChild(Node, Text));
        } catch (...) {
            if (Held.DataSetAlive()) D->FreeBookmark(B);
            throw;
        }
        if (!Held.Intact()) {
            if (Held.DataSetAlive()) D->FreeBookmark(B);
            return;
        }
        Child->SetDataSource(DS);
        Child->SetBookmark(B);
        TTreeNodeGuard ChildHeld(Child);
        Set_ImageIndexes(Child, tnpExpand);
        if (ChildHeld) Set_HasChildren(Child, tnpExpand);
        if (Held.Intact()) D->Next();
    };
    Run_Announced(
        tvpExpandNode, D,
        [&] {
            if (!Held.Intact()) return;
            Node->DeleteChildren();
            if (!Held.Intact()) return;
            // A node that lost its record (its dataset went away, the bookmark with it) has no
            // records under it: nothing positions the datasets on it, and the walk would list
            // the children of whatever record the level above stands on now.
            if (Node->Level() > 0 && !static_cast<TRameloNode*>(Node)->Bookmark()) {
                Completed = true;
                return;
            }
            // The children come from Node's own records: the path is moved onto them even when
            // the selection stays, since the application may have moved the datasets since.
            if (Node == FLastExpandedNode) {
                if (D) {
                    D->Close();
                    if (Held.Intact()) D->Open();
                }
                if (Held.Intact()) Go_toBookMark(Node);
            } else if (Node->Selected()) {
                Go_toBookMark(Node);
            } else {
                Node->SetSelected(true);  // CanChange moves the datasets onto Node's records
            }
            if (!Held.Intact()) return;
            FLastExpandedNode = Node;
            if (D) {
                if (!D->Active) D->Open();
                // From the first record, whatever the detail stands on: a dataset left on its
                // first record since it opened would be walked from the records it read then,
                // with rows deleted since and without rows added since. Within the expansion's
                // read scope, a range just read is not read again.
                if (Held.Intact()) D->First();
                if (Held.Intact()) Watch(DS);
                while (Held.Intact() && !D->Eof()) AddRecordNode();
            }
            Completed = Held.Intact();
        },
        [&] {
            if (Completed && Held.NodeAlive() && !Node->getFirstChild()) Node->SetHasChildren(false);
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
            if (Alive) Closing.Run([&] { Set_ImageIndexes(Node, tnpCollapse); });
            if (Alive) Closing.Run([&] { Set_HasChildren(Node, tnpCollapse); });
            Closing.Finish();
        });
}

void TDBCommonTreeView::Go_toBookMark(TTreeNode* Node) {
    if (Node && Node->Parent()) Go_toPath(Node);
}

bool TDBCommonTreeView::Go_toPath(TTreeNode* Node) {
    // Guarded: moving a dataset raises its events, whose handlers may change the tree. Each
    // call holds its node while its ancestors are positioned first; the root moves nothing.
    TTreeNodeGuard Guard(Node);
    if (TTreeNode* Parent = Node->Parent(); Parent->Parent() && !Go_toPath(Parent)) return false;
    auto* P = static_cast<TRameloNode*>(Guard.Node());
    // A level below the chain's end (LastDataSource was moved up or cleared since the node was
    // built) has no dataset any more, nor has any level under it.
    if (!P || P->Level() > FLevelCount) return false;
    TDataSource* DS = Get_ParentDataSource(P);
    TDataSet* D = DS ? static_cast<TDataSet*>(DS->DataSet) : nullptr;
    // A node whose dataset went away has no record left to go to.
    if (!D || !P->Bookmark()) return true;
    // A bookmark only means something to the dataset that issued it; the chain was changed
    // under the tree since this node was built.
    if (P->BookmarkIssuer() != D)
        throw EDatabaseError("The node '" + AnsiString(P->Text()) +
                             "' was built from another dataset; expand its parent again");
    TComponentGuard DataSet(D);
    if (!D->Active) D->Open();
    if (DataSet && Guard) D->GotoBookmark(P->Bookmark());
    return true;
}

void TDBCommonTreeView::Synchronize_On(TRameloNode* Node) {
    if (Node) Go_toBookMark(Node);
}

AnsiString TDBCommonTreeView::Build_DisplayString(TDataSet* DataSet) {
    // Room for a record's usual texts up front: growing by each field's text cost a new block
    // and a copy about every second field.
    AnsiString Text;
    Text.reserve(64);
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
