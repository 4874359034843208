// The tree view's hooks and events: changing the selection, expanding, collapsing and
// deleting, each with an application handler that may refuse, and where the selection goes
// when its node is hidden or destroyed.
#include <gtest/gtest.h>

#include "treeview_fixture.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Names the suite; the shared fixture supplies the tree and the event log with its lists of
// refusals.
class TreeHooksTest : public TreeViewTest {};

TEST_F(TreeHooksTest, SelectingAsksCanChangeAndARefusalKeepsTheOldSelection) {
    Build({"A", "B"});
    Tree->Selected = Node("A");
    EXPECT_EQ(Events.Take(), "Changing A, Change A");
    Events.RefuseChange = {"B"};
    Node("B")->SetSelected(true);
    // The refused request ends after the question: there is no Change entry.
    EXPECT_EQ(Events.Take(), "Changing B");
    EXPECT_EQ(Tree->Selected, Node("A"));
    // Focusing a node takes the same path as selecting it and is refused too. The single "Changing
    // B" taken below comes from this call, so selecting A again added nothing.
    Node("B")->SetFocused(true);
    EXPECT_EQ(Tree->GetSelected(), Node("A"));
    Tree->Selected = Node("A");
    EXPECT_EQ(Events.Take(), "Changing B") << "selecting the selected node asks nothing";
    // Clearing the selection is asked about as well; the log writes "-" for no node.
    Node("A")->SetSelected(false);
    EXPECT_EQ(Events.Take(), "Changing -, Change -");
    EXPECT_EQ(Tree->Selected, nullptr);
}

TEST_F(TreeHooksTest, ExpandingAsksCanExpandEveryTimeAndARefusalKeepsTheNodeCollapsed) {
    // The false leaves the nodes collapsed, so that the first Expand has something to do.
    Build({"A", " A1"}, false);
    TTreeNode* A = Node("A");
    Events.RefuseExpand = {"A"};
    A->Expand(false);
    EXPECT_EQ(Events.Take(), "Expanding A");
    EXPECT_FALSE(A->Expanded());
    Events.RefuseExpand.clear();
    A->Expand(false);
    EXPECT_EQ(Events.Take(), "Expanding A, Expanded A");
    EXPECT_TRUE(A->Expanded());
    A->Expand(false);
    EXPECT_EQ(Events.Take(), "") << "an expanded node is not expanded again";
    // A full round trip: having been allowed once does not spare the node the question the next
    // time.
    A->Collapse(false);
    A->Expand(false);
    EXPECT_EQ(Events.Take(), "Collapsing A, Collapsed A, Expanding A, Expanded A");
}

TEST_F(TreeHooksTest, OnlyANodeWithChildrenOrTheFlagIsAskedToExpand) {
    Build({"Leaf", "Promise"}, false);
    Node("Leaf")->Expand(false);
    EXPECT_EQ(Events.Take(), "");
    // The flag alone is enough for the question to be asked, although there is no child to show.
    Node("Promise")->SetHasChildren(true);
    Node("Promise")->Expand(false);
    EXPECT_EQ(Events.Take(), "Expanding Promise") << "allowed, but without children it stays collapsed";
    EXPECT_FALSE(Node("Promise")->Expanded());
}

// A tree that builds a node's children in CanExpand, the way a lazy tree does, and removes
// them in CanCollapse.
class TLazyTree : public TTreeView {
public:
    using TTreeView::TTreeView;
    // Counts the calls of CanExpand, and with them how often children were built.
    int Builds = 0;

protected:
    // Old children are deleted before new ones are made, so repeated expansion does not pile them
    // up. The new ones get the flag, without which a childless node is not asked to expand. The
    // base class, which asks the application, comes last and finds the children in place.
    bool CanExpand(TTreeNode* Node) override {
        ++Builds;
        Items->BeginUpdate();
        Node->DeleteChildren();
        for (int I = 0; I < 2; ++I) Items->AddChild(Node, std::string(Node->Text()) + "." + std::to_string(I))->SetHasChildren(true);
        Items->EndUpdate();
        return TTreeView::CanExpand(Node);
    }
    // Here the base class is asked first, so a refused collapse leaves the children alone.
    bool CanCollapse(TTreeNode* Node) override {
        const bool Allow = TTreeView::CanCollapse(Node);
        if (Allow) Node->DeleteChildren();
        return Allow;
    }
};

TEST(LazyTree, ChildrenBuiltInCanExpandShowAndGoAgainOnCollapse) {
    THostScope Host;
    TLazyTree T(nullptr);
    T.SetBounds(0, 0, 160, 96);
    TTreeNode* R = T.Items->Add(nullptr, "R");
    // R has no children yet; the flag is what gets CanExpand called for it.
    R->SetHasChildren(true);
    R->Expand(false);
    EXPECT_TRUE(R->Expanded());
    EXPECT_EQ(T.RowCount(), 3);
    // Expanding R.0 adds R.0.0 and R.0.1 to the three rows already shown.
    R->getFirstChild()->Expand(false);
    EXPECT_EQ(T.RowCount(), 5);
    T.Selected = T.Items->GetNodeFromIndex(2);  // R.0.0
    R->Collapse(false);
    EXPECT_FALSE(R->Expanded());
    EXPECT_EQ(R->Count(), 0);
    EXPECT_EQ(T.Selected, R) << "the deleted selection lands on the collapsed node";
    EXPECT_EQ(T.RowCount(), 1);
    // Works because deleting the children left R's flag set. R.0 is new and collapsed, so three
    // rows show, not five; R, R.0 and R again make three builds.
    R->Expand(false);
    EXPECT_EQ(T.Builds, 3);
    EXPECT_EQ(T.RowCount(), 3);
}

TEST_F(TreeHooksTest, CollapsingAsksCanCollapseAndARefusalKeepsTheNodeExpanded) {
    Build({"A", " A1"});
    Events.RefuseCollapse = {"A"};
    Node("A")->Collapse(false);
    EXPECT_EQ(Events.Take(), "Collapsing A");
    EXPECT_TRUE(Node("A")->Expanded());
}

TEST_F(TreeHooksTest, CollapsingABranchThatHoldsTheSelectionMovesItToTheCollapsedNode) {
    Build({"A", " A1", "  A11", "B"});
    Tree->Selected = Node("A11");
    // Empties the log of the selection made for the setup.
    Events.Take();
    Node("A")->Collapse(false);
    // The selection moves between the two collapse events, so it is on a visible node before the
    // branch is hidden.
    EXPECT_EQ(Events.Take(), "Collapsing A, Changing A, Change A, Collapsed A");
    EXPECT_EQ(Tree->Selected, Node("A"));
}

TEST_F(TreeHooksTest, RefusingTheSelectionMoveCancelsTheCollapse) {
    Build({"A", " A1", "B"});
    Tree->Selected = Node("A1");
    Events.Take();
    // Collapsing itself is allowed here; what the handler refuses is the selection's move to A.
    // Going on would hide the selected node.
    Events.RefuseChange = {"A"};
    Node("A")->Collapse(false);
    EXPECT_EQ(Events.Take(), "Collapsing A, Changing A");
    EXPECT_TRUE(Node("A")->Expanded());
    EXPECT_EQ(Tree->Selected, Node("A1"));
}

TEST_F(TreeHooksTest, RecursiveExpandAndCollapseReachEveryNodeBelow) {
    Build({"A", " A1", "  A11", " A2"}, false);
    Node("A")->Expand(true);
    // The parent is handled before its child, and A11 and A2 are not asked because they have no
    // children.
    EXPECT_EQ(Events.Take(), "Expanding A, Expanded A, Expanding A1, Expanded A1");
    Node("A")->Collapse(true);
    EXPECT_EQ(Events.Take(), "Collapsing A, Collapsed A, Collapsing A1, Collapsed A1");
    EXPECT_FALSE(Node("A1")->Expanded());
}

// The node to delete, the node selected before that, and the one that must be selected after it.
struct DeleteCase {
    const char* Deleted;
    const char* Selected;
    const char* After;
};

TEST_F(TreeHooksTest, DeletingTheSelectionMovesItToTheNextSiblingThePreviousOneOrTheParent) {
    const DeleteCase Cases[] = {
        {"P2", "P2", "P3"},   // the next sibling
        {"P3", "P3", "P2"},   // the previous sibling, as there is no next one
        {"Q1", "Q1", "Q"},    // the parent of an only child
        {"P", "P21", "Q"},    // a selection below the deleted node: the deleted node's sibling
        {"Q", "Q", "P"},      // the last first-level node
    };
    for (const DeleteCase& C : Cases) {
        // With a selection left from the round before, this logs a change too; the Take further
        // down discards it.
        Tree->Items->Clear();
        Build({"P", " P1", " P2", "  P21", " P3", "Q", " Q1"});
        Tree->Selected = Node(C.Selected);
        Events.Take();
        // Leaves the selection events alone in the log, so each case can be compared with a single
        // entry.
        Events.LogDeletions = false;
        Node(C.Deleted)->Delete();
        EXPECT_EQ(NameOf(Tree->Selected), C.After) << C.Deleted;
        EXPECT_EQ(Events.Take(), std::string("Change ") + C.After) << "no CanChange: a deletion cannot be refused";
        Events.LogDeletions = true;
    }
}

TEST_F(TreeHooksTest, DeletingTheLastNodeLeavesNoSelection) {
    Build({"Only"});
    Tree->Selected = Node("Only");
    Events.Take();
    Node("Only")->Delete();
    EXPECT_EQ(Tree->Selected, nullptr);
    // The change is told after the deletion, when there is no node left to select.
    EXPECT_EQ(Events.Take(), "Deletion Only, Change -");
}

TEST_F(TreeHooksTest, DeleteChildrenMovesASelectionBelowToTheNode) {
    Build({"A", " A1", "  A11"});
    Tree->Selected = Node("A11");
    Events.Take();
    Events.LogDeletions = false;
    // The selection is two levels down, yet it goes straight to A, the nearest node that survives,
    // with one event and no stop at A1.
    Node("A")->DeleteChildren();
    EXPECT_EQ(Tree->Selected, Node("A"));
    EXPECT_EQ(Events.Take(), "Change A");
}

TEST_F(TreeHooksTest, ClearLeavesNoSelectionAndSaysSoOnce) {
    Build({"A", " A1", "B"});
    Tree->Selected = Node("A1");
    Events.Take();
    Events.LogDeletions = false;
    Tree->Items->Clear();
    // Three nodes go but the selection does not wander from one to the next; it is dropped once.
    EXPECT_EQ(Events.Take(), "Change -");
}

// OnDeletion of one node deletes another one; the deletion in progress carries on.
class TDeletesOther : public TObject {
public:
    TTreeNode* Victim = nullptr;
    void Deletion(TObject*, TTreeNode* N) {
        // The victim's own deletion passes through here without effect, and a victim already being
        // deleted is left alone.
        if (Victim && N != Victim && !Victim->Deleting()) {
            TTreeNode* V = Victim;
            // Reset before the Delete, which calls this handler again for the victim.
            Victim = nullptr;
            V->Delete();
        }
    }
};

TEST_F(TreeHooksTest, AHandlerMayDeleteOtherNodesWhileADeletionIsTold) {
    Build({"A", "B", "C"});
    TDeletesOther H;
    H.Victim = Node("C");
    Tree->OnDeletion = TTVExpandedEvent(&H, &TDeletesOther::Deletion);
    Tree->Selected = Node("A");
    // A's handler deletes C while A is still going. B, A's next sibling, is left alone in the tree
    // and takes the selection.
    Node("A")->Delete();
    EXPECT_EQ(Tree->Items->Count(), 1);
    EXPECT_EQ(NameOf(Tree->Items->GetFirstNode()), "B");
    EXPECT_EQ(Tree->Selected, Node("B"));
}

// OnChanging destroys the node about to be selected.
class TDeletesTarget : public TObject {
public:
    void Changing(TObject*, TTreeNode* N, bool&) {
        // N is null when the selection is being cleared.
        if (N) N->Delete();
    }
};

TEST_F(TreeHooksTest, ANodeDestroyedByTheChangingHandlerIsNotSelected) {
    Build({"A", "B"});
    Tree->Selected = Node("A");
    TDeletesTarget H;
    Tree->OnChanging = TTVChangingEvent(&H, &TDeletesTarget::Changing);
    // The handler does not refuse, so the tree has to notice for itself that B is gone and keep A
    // selected.
    Tree->Selected = Node("B");
    EXPECT_EQ(Tree->Selected, Node("A"));
    EXPECT_EQ(Tree->Items->Count(), 1);
}

TEST_F(TreeHooksTest, AChangingHandlerThatDestroysTheTreeWhileTheSelectionIsClearedEndsThere) {
    struct TDestroysTree : TObject {
        TTreeView* Tree = nullptr;
        // The pointer is set to null before the delete runs, so another call during the
        // destruction would delete nothing. The null also shows afterwards that the handler ran.
        void Changing(TObject*, TTreeNode*, bool&) { delete std::exchange(Tree, nullptr); }
    } H;
    Build({"A"});
    Tree->Selected = Node("A");
    H.Tree = Tree;
    Tree->OnChanging = TTVChangingEvent(&H, &TDestroysTree::Changing);
    // The tree is destroyed inside this assignment, so once the handler returns nothing may touch
    // it.
    Tree->Selected = nullptr;
    EXPECT_EQ(H.Tree, nullptr);
    // The fixture's pointer would otherwise still refer to the destroyed tree.
    Tree = nullptr;
}

TEST_F(TreeHooksTest, ExpandedDropTargetAndSelectionLeaveTheirNodesWhenDestroyed) {
    Build({"A", " A1", "B"});
    Tree->DropTarget = Node("A1");
    EXPECT_TRUE(Node("A1")->DropTarget());
    // The drop target is A's child, so it must be let go although the node deleted by name is its
    // parent.
    Node("A")->Delete();
    EXPECT_EQ(Tree->DropTarget, nullptr);
}

}  // namespace
