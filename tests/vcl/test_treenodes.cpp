// Tree nodes and their collection: structure and ordering, indexes on large trees, deletion
// and its notifications, the node factory, the destruction contract, moving and copying.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "treeview_fixture.h"

using namespace vcl;
using namespace vcltest;

namespace {

// Joins the node texts in GetNext order, a parent before its children, so one string compares both
// structure and order. It reads neither levels nor backward links; tests that care about those
// check them separately.
std::string Order(const TTreeNodes& Items) {
    std::string S;
    // S.empty() is tested before anything is appended, so the first text gets no space in front of
    // it.
    for (TTreeNode* N = Items.GetFirstNode(); N; N = N->GetNext()) (S += S.empty() ? "" : " ") += N->Text();
    return S;
}

// Gives these tests a suite name of their own; Tree, Events, Host, Build and Node come from the
// shared fixture.
class TreeNodesTest : public TreeViewTest {};

TEST_F(TreeNodesTest, EveryWayOfAddingPutsTheNodeInItsPlace) {
    TTreeNodes& Items = *Tree->Items;
    TTreeNode* B = Items.Add(nullptr, "B");
    TTreeNode* A = Items.AddFirst(B, "A");
    TTreeNode* B2 = Items.AddChild(B, "B2");
    TTreeNode* B1 = Items.AddChildFirst(B, "B1");
    // Add appends to the sibling list of the node it is given, so C lands behind B and not
    // directly behind A. Insert goes directly in front of its node, and with no node, as for D
    // below, it appends to the first level.
    TTreeNode* C = Items.Add(A, "C");
    TTreeNode* B15 = Items.Insert(B2, "B15");
    TTreeNode* C1 = Items.AddChild(C, "C1");
    TTreeNode* D = Items.Insert(nullptr, "D");

    EXPECT_EQ(Order(Items), "A B B1 B15 B2 C C1 D");
    EXPECT_EQ(Items.Count(), 8);
    // The expected order counts a whole branch before the next sibling: B is 1, its children are 2
    // to 4, and C follows at 5. Looking up by index and asking a node for its index must agree.
    const TTreeNode* ByIndex[] = {A, B, B1, B15, B2, C, C1, D};
    for (int I = 0; I < 8; ++I) {
        EXPECT_EQ(Items[I], ByIndex[I]);
        EXPECT_EQ(ByIndex[I]->AbsoluteIndex(), I);
    }
    EXPECT_EQ(Items.GetFirstNode(), A);
    EXPECT_EQ(Items.GetNodeFromIndex(0), A);

    EXPECT_EQ(B->Count(), 3);
    EXPECT_EQ(B->Item(1), B15);
    EXPECT_EQ(B15->Index(), 1);
    EXPECT_EQ(B15->Parent(), B);
    EXPECT_EQ(B15->Level(), 1);
    EXPECT_EQ(A->GetLevel(), 0);
    EXPECT_EQ(B->getFirstChild(), B1);
    EXPECT_EQ(B->GetLastChild(), B2);
    EXPECT_EQ(B->GetNextChild(B1), B15);
    EXPECT_EQ(B->GetNextChild(C1), nullptr) << "not a child of B";
    EXPECT_EQ(B15->getNextSibling(), B2);
    EXPECT_EQ(B15->getPrevSibling(), B1);
    EXPECT_EQ(B1->getPrevSibling(), nullptr);
    // GetPrev steps back through the whole tree, not the sibling list: C's previous sibling is B,
    // but the node just before C is B's last child.
    EXPECT_EQ(C->GetPrev(), B2);
    EXPECT_EQ(A->GetPrev(), nullptr);
    EXPECT_TRUE(C1->HasAsParent(C));
    EXPECT_FALSE(C->HasAsParent(C1));
    EXPECT_EQ(B->IndexOf(B2), 2);
    EXPECT_EQ(B->IndexOf(C1), -1);
}

TEST_F(TreeNodesTest, ANewNodeHasNoImagesNoStateNoDataAndIsCollapsed) {
    TTreeNode* N = Tree->Items->Add(nullptr, "N");
    // -1 stands for no index, as 0 is a valid one.
    EXPECT_EQ(N->StateIndex(), -1);
    EXPECT_EQ(N->ImageIndex(), -1);
    EXPECT_EQ(N->SelectedIndex(), -1);
    EXPECT_EQ(N->Data(), nullptr);
    EXPECT_FALSE(N->HasChildren());
    EXPECT_FALSE(N->Expanded());
    EXPECT_EQ(N->GetTreeView(), Tree);
    EXPECT_EQ(N->Owner(), Tree->Items());
}

TEST_F(TreeNodesTest, TheHasChildrenFlagIsSetByAddingAndOtherwiseLeftAlone) {
    TTreeNode* P = Tree->Items->Add(nullptr, "P");
    P->SetHasChildren(true);
    EXPECT_TRUE(P->HasChildren()) << "a node may promise children it has not got";
    EXPECT_EQ(P->Count(), 0);
    // The flag is cleared first so that the check after AddChild shows that adding the child set
    // it.
    P->SetHasChildren(false);
    Tree->Items->AddChild(P, "C");
    EXPECT_TRUE(P->HasChildren());
    P->DeleteChildren();
    EXPECT_TRUE(P->HasChildren()) << "deleting children keeps the flag";
    P->SetHasChildren(false);
    EXPECT_FALSE(P->HasChildren());
}

TEST_F(TreeNodesTest, IndexesOutsideTheTreeAreListErrors) {
    // The tree has two nodes and R has one child, so 2 and 1 are the first indexes past the end.
    TTreeNode* R = Build({"R", " C"});
    EXPECT_THROW(Tree->Items->Item(2), EListError);
    EXPECT_THROW(Tree->Items->GetNodeFromIndex(-1), EListError);
    EXPECT_THROW(R->Item(1), EListError);
    // Clear destroys R, so the pointer must not be used below. On an empty tree even index 0
    // raises, while GetFirstNode answers with null.
    Tree->Items->Clear();
    EXPECT_THROW(Tree->Items->GetNodeFromIndex(0), EListError);
    EXPECT_EQ(Tree->Items->GetFirstNode(), nullptr);
}

TEST_F(TreeNodesTest, AbsoluteIndexesStayRightOnALargeTreeThroughInsertsAndDeletes) {
    TTreeNodes& Items = *Tree->Items;
    // Holds back repainting while the hundred thousand nodes are added.
    Items.BeginUpdate();
    TTreeNode* Root = Items.Add(nullptr, "Root");
    // Nodes is filled in tree order, so a node's position in the vector is the absolute index it
    // should report. Group K, counted from 0, sits at 1 + 100 * K with its 99 leaves behind it,
    // which makes Nodes[101] the second group.
    std::vector<TTreeNode*> Nodes{Root};
    for (int I = 0; I < 1000; ++I) {
        TTreeNode* Group = Items.AddChild(Root, "G");
        Nodes.push_back(Group);
        for (int J = 0; J < 99; ++J) Nodes.push_back(Items.AddChild(Group, "L"));
    }
    Items.EndUpdate();
    // 1 root + 1000 groups * 100 nodes = 100001. This is an ASSERT because the checks below rely
    // on the tree having been built in full.
    ASSERT_EQ(Items.Count(), 100001);
    for (int I : {0, 1, 2, 500, 50000, 100000})
        EXPECT_EQ(Nodes[static_cast<std::size_t>(I)]->AbsoluteIndex(), I);

    // A node in the middle shifts everything after it, and only that.
    TTreeNode* Extra = Items.AddChildFirst(Nodes[101], "Extra");
    // Extra becomes the first child of the group at 101 and takes 102, pushing the leaf that was
    // there to 103.
    EXPECT_EQ(Extra->AbsoluteIndex(), 102);
    EXPECT_EQ(Nodes[101]->AbsoluteIndex(), 101);
    EXPECT_EQ(Nodes[102]->AbsoluteIndex(), 103);
    EXPECT_EQ(Nodes[100000]->AbsoluteIndex(), 100001);
    EXPECT_EQ(Items.GetNodeFromIndex(100001), Nodes[100000]);

    // This destroys Nodes[1] to Nodes[100], so those pointers dangle from here on and the checks
    // use later entries. What follows moves down by 100: Extra goes from 102 to 2 and the second
    // group from 101 to 1.
    Nodes[1]->Delete();  // a group of 100
    EXPECT_EQ(Items.Count(), 100002 - 100);
    EXPECT_EQ(Extra->AbsoluteIndex(), 2);
    EXPECT_EQ(Nodes[100000]->AbsoluteIndex(), 100001 - 100);
    EXPECT_EQ(Items.GetNodeFromIndex(1), Nodes[101]);
}

TEST_F(TreeNodesTest, DeletingABranchDestroysChildrenFirstAndTellsOfEachNode) {
    // Build returns the first node, A, so its next sibling is B.
    TTreeNode* B = Build({"A", "B", " B1", "  B11", " B2", "C"})->getNextSibling();
    Tree->OnDeletion = TTVExpandedEvent(&Events, &TTreeEvents::Deletion);
    B->Delete();
    // Siblings go from last to first, and a node follows its whole branch: B2, then B11 before its
    // parent B1, and B at the end.
    EXPECT_EQ(Events.Take(), "Deletion B2, Deletion B11, Deletion B1, Deletion B");
    EXPECT_EQ(Order(*Tree->Items), "A C");
    EXPECT_EQ(Tree->Items->Count(), 2);
}

TEST_F(TreeNodesTest, DeleteChildrenAndClearEmptyWhatTheyShould) {
    TTreeNode* A = Build({"A", " A1", " A2", "B"});
    A->DeleteChildren();
    EXPECT_EQ(Order(*Tree->Items), "A B");
    EXPECT_EQ(A->Count(), 0);
    EXPECT_FALSE(A->Expanded()) << "a node without children is not expanded";
    Tree->Items->Clear();
    EXPECT_EQ(Tree->Items->Count(), 0);
    // The log covers both calls. DeleteChildren tells of A2 and A1 but not of A itself; Clear then
    // starts from the last first-level node.
    EXPECT_EQ(Events.Take(), "Deletion A2, Deletion A1, Deletion B, Deletion A");
}

TEST_F(TreeNodesTest, MoveToTakesTheBranchAlongAndRefusesItsOwnBranch) {
    Build({"A", " A1", "  A11", "B"});
    TTreeNode* A1 = Node("A1");
    // A1 goes in as the last child of B and A11 follows it. A11 stays at level 2, since A1 is
    // again a child of a first-level node, but its absolute index changes from 2 to 3.
    A1->MoveTo(Node("B"), naAddChild);
    EXPECT_EQ(Order(*Tree->Items), "A B A1 A11");
    EXPECT_EQ(Node("A11")->Level(), 2);
    EXPECT_EQ(Node("A11")->AbsoluteIndex(), 3);
    EXPECT_EQ(Tree->Items->Count(), 4);
    // With no target node the branch goes to the first level, here to its front.
    A1->MoveTo(nullptr, naAddFirst);
    EXPECT_EQ(Order(*Tree->Items), "A1 A11 A B");
    // Hanging A1 below its own child would make a cycle that no walk from the first node could
    // reach, so the move has to raise.
    EXPECT_THROW(A1->MoveTo(Node("A11"), naAddChild), EInvalidOperation);
}

// Every sibling list read forwards from the first child and backwards from the last, with
// the nodes' own accounts of their place; "" when they all agree.
std::string LinkFaults(const TTreeNodes& Items) {
    std::string Faults;
    // The null entry stands for the first level, so the siblings without a parent are checked by
    // the same loop.
    std::vector<const TTreeNode*> Parents{nullptr};
    for (const TTreeNode* N = Items.GetFirstNode(); N; N = N->GetNext()) Parents.push_back(N);
    for (const TTreeNode* P : Parents) {
        std::vector<const TTreeNode*> Forward, Backward;
        for (const TTreeNode* C = P ? P->getFirstChild() : Items.GetFirstNode(); C; C = C->getNextSibling())
            Forward.push_back(C);
        // The backward walk starts from the end the forward walk found. Whether the parent names
        // the same node as its last child is checked on its own, as a parent could hold a stale
        // pointer while the sibling links are right.
        const TTreeNode* Last = Forward.empty() ? nullptr : Forward.back();
        if (P && P->GetLastChild() != Last) Faults += " last child of " + std::string(P->Text());
        // The size limit ends the walk if the backward links form a ring. With three nodes
        // forwards it collects at most four, and the longer list then counts as a fault.
        for (const TTreeNode* C = Last; C && Backward.size() <= Forward.size(); C = C->getPrevSibling())
            Backward.push_back(C);
        std::reverse(Backward.begin(), Backward.end());
        if (Backward != Forward) Faults += " siblings under " + std::string(P ? P->Text() : "the root");
        // Index, Parent and the parent's Item must all give the same place. First-level nodes have
        // no parent to ask, so Item is skipped for them.
        for (std::size_t I = 0; I < Forward.size(); ++I)
            if (Forward[I]->Index() != static_cast<int>(I) || Forward[I]->Parent() != P ||
                (P && P->Item(static_cast<int>(I)) != Forward[I]))
                Faults += " place of " + std::string(Forward[I]->Text());
        if (P && P->Count() != static_cast<int>(Forward.size())) Faults += " count of " + std::string(P->Text());
    }
    return Faults;
}

TEST_F(TreeNodesTest, SiblingLinksHoldThroughMovesAndDeletionsAtEitherEnd) {
    // One change to a freshly built tree and the node order it must leave behind.
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        const char* Order;
    };
    // The lambdas look nodes up by text when they run. Pointers taken here would not do, because
    // the tree is cleared and rebuilt for each case.
    const TCase Cases[] = {
        {"delete a first child", [this] { Node("A1")->Delete(); }, "A A2 A3 B B1 C"},
        {"delete a last child", [this] { Node("A3")->Delete(); }, "A A1 A2 B B1 C"},
        {"delete a middle child", [this] { Node("A2")->Delete(); }, "A A1 A3 B B1 C"},
        {"delete an only child", [this] { Node("B1")->Delete(); }, "A A1 A2 A3 B C"},
        {"delete the first and the last first-level node",
         [this] {
             // Both ends of the first level go, which leaves B without siblings and makes it the
             // new first node.
             Node("A")->Delete();
             Node("C")->Delete();
         },
         "B B1"},
        {"move a last child in front of its first sibling", [this] { Node("A3")->MoveTo(Node("A1"), naInsert); },
         "A A3 A1 A2 B B1 C"},
        {"move a first child behind its last sibling", [this] { Node("A1")->MoveTo(Node("A3"), naAdd); },
         "A A2 A3 A1 B B1 C"},
        {"move a first child to be first elsewhere", [this] { Node("A1")->MoveTo(Node("B"), naAddChildFirst); },
         "A A2 A3 B A1 B1 C"},
        {"move an only child to the first level's end", [this] { Node("B1")->MoveTo(nullptr, naAdd); },
         "A A1 A2 A3 B C B1"},
        {"move the last first-level node to the front", [this] { Node("C")->MoveTo(nullptr, naAddFirst); },
         "C A A1 A2 A3 B B1"},
        {"add before the first child and after the last",
         [this] {
             // Three ways of adding at an edge: B0 in front of B's only child, B2 behind it, and 0
             // in front of the tree's first node.
             Tree->Items->AddChildFirst(Node("B"), "B0");
             Tree->Items->Add(Node("B1"), "B2");
             Tree->Items->Insert(Node("A"), "0");
         },
         "0 A A1 A2 A3 B B0 B1 B2 C"},
    };
    for (const TCase& C : Cases) {
        Tree->Items->Clear();
        Build({"A", " A1", " A2", " A3", "B", " B1", "C"});
        C.Change();
        EXPECT_EQ(Order(*Tree->Items), C.Order) << C.Name;
        // Order follows GetNext alone and could look right over a broken backward link or a wrong
        // last child, so the links are checked as well.
        EXPECT_EQ(LinkFaults(*Tree->Items), "") << C.Name;
        // Absolute indexes must follow the change too, with no trace of the places the nodes had
        // before it.
        for (int I = 0; I < Tree->Items->Count(); ++I)
            EXPECT_EQ(Tree->Items->Item(I)->AbsoluteIndex(), I) << C.Name;
    }
}

TEST_F(TreeNodesTest, EveryNodeFindsItsCollectionAndTreeLinkedOrNot) {
    Build({"A", " A1", "  A11", "   A111", "B"});
    // A11 leaves A1 for the end of the first level and takes A111 along. Their levels drop from 2
    // and 3 to 0 and 1, and the collection must still be found from both.
    Node("A11")->MoveTo(nullptr, naAdd);
    for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext()) {
        EXPECT_EQ(N->Owner(), Tree->Items) << N->Text();
        EXPECT_EQ(N->GetTreeView(), Tree) << N->Text();
    }
    EXPECT_EQ(Node("A11")->Parent(), nullptr);
    EXPECT_EQ(Node("A11")->Level(), 0);
    EXPECT_EQ(Node("A111")->Level(), 1);

    // It knows its collection and tree but has no place in them: its absolute index is -1, and the
    // order checked at the end does not contain it.
    TTreeNode Loose(Tree->Items);  // made for the collection, never linked
    EXPECT_EQ(Loose.Owner(), Tree->Items);
    EXPECT_EQ(Loose.GetTreeView(), Tree);
    EXPECT_EQ(Loose.Parent(), nullptr);
    EXPECT_EQ(Loose.Level(), 0);
    EXPECT_EQ(Loose.AbsoluteIndex(), -1);
    // With no collection there is no tree either, and calls that would change one must do nothing.
    TTreeNode Orphan(nullptr);
    EXPECT_EQ(Orphan.Owner(), nullptr);
    EXPECT_EQ(Orphan.GetTreeView(), nullptr);
    // Orphan lives on the stack, so a Delete that freed it would destroy it twice. The MoveTo
    // below must likewise leave B without a child.
    Orphan.Delete();
    Orphan.MoveTo(Node("B"), naAddChild);
    EXPECT_EQ(Node("B")->getFirstChild(), nullptr);
    EXPECT_EQ(Order(*Tree->Items), "A A1 B A11 A111");
}

TEST_F(TreeNodesTest, AssignCopiesStructureTextsAndIndexes) {
    Build({"A", " A1", "B"});
    Node("A1")->SetImageIndex(3);
    Node("B")->SetStateIndex(2);
    TTreeView Other(nullptr);
    // Assigning Items copies the nodes into Other's own collection; it does not share them. The
    // copies therefore report Other as their tree view, checked last.
    Other.Items = Tree->Items;
    EXPECT_EQ(Order(*Other.Items), "A A1 B");
    EXPECT_EQ(Other.Items->Item(1)->ImageIndex(), 3);
    EXPECT_EQ(Other.Items->Item(2)->StateIndex(), 2);
    EXPECT_EQ(Other.Items->Item(1)->GetTreeView(), &Other);
}

TEST_F(TreeNodesTest, ATextKeepsEveryByteThroughRenamesAndAssign) {
    using namespace std::string_literals;
    // AddChild with no parent adds to the first level.
    TTreeNode* N = Tree->Items->AddChild(nullptr, "");
    TTreeNode* Copy = Tree->Items->AddChild(nullptr, "copy");
    EXPECT_TRUE(N->Text().empty());
    // One node passes through a short text, a long one, one with a zero byte and one outside
    // ASCII, so a new text must fully replace one of another length. The s suffix matters for the
    // zero byte: it keeps all 9 bytes, where a plain C string would end after "zero".
    for (const std::string& Text : {"A"s, std::string(300, 'x'), "zero\0byte"s, "\u00C4pfel \u4E2D"s, ""s}) {
        N->SetText(Text);
        EXPECT_EQ(N->Text(), Text);
        Copy->Assign(N);
        EXPECT_EQ(Copy->Text(), Text) << "Assign copies the text";
    }
    // A rename to a piece of the node's own text reads it before letting it go.
    N->SetText("left and right");
    // Position 9 is the r of "right", behind "left and " with its 9 characters.
    N->SetText(N->Text().substr(9));
    EXPECT_EQ(N->Text(), "right");
    // Assigning a node to itself must not lose the text on the way.
    N->Assign(N);
    EXPECT_EQ(N->Text(), "right");
}

TEST_F(TreeNodesTest, AGuardLetsGoOfANodeAHandlerDestroyed) {
    TTreeNode* A = Build({"A", "B"});
    // The guard is what may be asked after the deletion, since A itself dangles then. A second
    // guard on B shows that a deletion releases the guard of the deleted node and leaves others
    // holding theirs.
    TTreeNodeGuard G(A);
    TTreeNodeGuard Other(Node("B"));
    A->Delete();
    EXPECT_FALSE(G);
    EXPECT_EQ(Other.Node(), Tree->Items->GetFirstNode());
}

// A node class whose destructor checks what the contract promises and logs it.
class TProbeNode : public TTreeNode {
public:
    // The node keeps its own reference to the log, so it can write during the tree's destruction
    // without going through the tree. The log must outlive the tree, which is why the tests
    // declare it first.
    TProbeNode(TTreeNodes* AOwner, std::vector<std::string>& ALog) : TTreeNode(AOwner), Log(ALog) {}
    // Adds a remark for a missing mark or tree, so a plain "~C under P" means that C was marked as
    // deleting, found its tree and still had its parent.
    ~TProbeNode() override {
        TCustomTreeView* T = GetTreeView();
        std::string S = "~" + std::string(Text());
        if (!Deleting()) S += " not-marked";
        if (!T) S += " no-tree";
        if (T && T->ComponentState().Contains(csDestroying)) S += " tree-destroying";
        // Writes as well as reads: a node with no state goes from -1 to 0. The setter reaches a
        // base part that is still whole, as a derived destructor runs before that of its base.
        SetStateIndex(StateIndex() + 1);  // usable to the end
        if (Parent()) (S += " under ") += Parent()->Text();
        Log.push_back(S);
    }
    std::vector<std::string>& Log;
};

class TProbeTree : public TTreeView {
public:
    TProbeTree(TComponent* AOwner, std::vector<std::string>& ALog) : TTreeView(AOwner), Log(ALog) {}
    std::vector<std::string>& Log;

protected:
    // The node must be made for this tree's own Items; the collection refuses one that belongs
    // elsewhere.
    TTreeNode* CreateNode() override { return new TProbeNode(Items, Log); }
};

TEST(TreeNodeFactory, MakesEveryNodeOfTheTree) {
    std::vector<std::string> Log;
    TProbeTree T(nullptr, Log);
    TTreeNode* R = T.Items->Add(nullptr, "R");
    T.Items->AddChild(R, "C");
    T.Items->Insert(R, "I");
    TTreeView Source(nullptr);
    Source.Items->Add(nullptr, "copied");
    // Source holds a plain node. Copying it must go through T's factory, so the copy is a
    // TProbeNode although its source is not.
    T.Items = Source.Items;
    for (int I = 0; I < T.Items->Count(); ++I) EXPECT_TRUE(T.Items->Item(I)->Is<TProbeNode>());
}

class TForeignFactoryTree : public TTreeView {
public:
    using TTreeView::TTreeView;
    // Supplies the wrong collection for CreateNode and lives as long as the tree itself.
    TTreeView Other{nullptr};

protected:
    TTreeNode* CreateNode() override { return new TTreeNode(Other.Items); }
};

TEST(TreeNodeFactory, ANodeOfAnotherCollectionIsRefused) {
    TForeignFactoryTree T(nullptr);
    // The owner is checked before the node is linked, so after the exception the count is still 0.
    EXPECT_THROW(T.Items->Add(nullptr, "x"), EInvalidOperation);
    EXPECT_EQ(T.Items->Count(), 0);
}

TEST(TreeNodeDestruction, ADerivedDestructorFindsTheNodeMarkedAndStillInTheTree) {
    std::vector<std::string> Log;
    TProbeTree T(nullptr, Log);
    TTreeNode* P = T.Items->Add(nullptr, "P");
    T.Items->AddChild(P, "C");
    P->Delete();
    // The child goes first and can still name its parent. Neither entry carries a remark about a
    // missing mark or tree.
    EXPECT_EQ(Log, (std::vector<std::string>{"~C under P", "~P"}));
}

TEST(TreeNodeDestruction, TheTreesDestructionShowsInItsStateAndRaisesNoEvents) {
    std::vector<std::string> Log;
    TTreeEvents Events;
    {
        // The inner block ends the form's life before the checks. The form owns T and destroys it,
        // so there is no delete here. Log and Events are declared outside and can still be read
        // afterwards.
        TForm Form(nullptr);
        auto* T = new TProbeTree(&Form, Log);
        T->Parent = &Form;
        Events.Attach(T);
        TTreeNode* P = T->Items->Add(nullptr, "P");
        T->Items->AddChild(P, "C");
        // A selected node makes the test stricter: deleting it normally raises a change event,
        // which must not happen while the tree is being destroyed.
        T->Selected = P;
        // Drops what the setup logged, so anything left at the end comes from the destruction.
        Events.Log.clear();
    }
    EXPECT_EQ(Log, (std::vector<std::string>{"~C tree-destroying under P", "~P tree-destroying"}));
    EXPECT_TRUE(Events.Log.empty());
}

// A descendant that keeps state its nodes use and clears the nodes in its own destructor.
class TOwnListTree : public TTreeView {
public:
    explicit TOwnListTree(TComponent* AOwner) : TTreeView(AOwner), Alive(new bool(true)) {}
    ~TOwnListTree() override {
        // Clearing comes first because the node destructors read Alive through the tree. Left to
        // the base destructor, they would run after Alive is freed and the TOwnListTree part is
        // gone.
        Items->Clear();
        delete Alive;
    }
    // On the heap and owned by the tree, so it stands for state that ends with the derived
    // destructor.
    bool* Alive;

protected:
    // Defined further down, since it creates a TListNode and that class in turn needs the full
    // TOwnListTree.
    TTreeNode* CreateNode() override;
};

class TListNode : public TTreeNode {
public:
    using TTreeNode::TTreeNode;
    // The cast holds because these nodes are made by TOwnListTree's factory. This is also where
    // the test below does its checking, once for each node.
    ~TListNode() override { EXPECT_TRUE(*static_cast<TOwnListTree*>(GetTreeView())->Alive); }
};

TTreeNode* TOwnListTree::CreateNode() { return new TListNode(Items); }

TEST(TreeNodeDestruction, ADescendantCanClearItsNodesWhileItsMembersLive) {
    // Deleted by hand, as it has no owner. The nested call makes b a child of a, so the clearing
    // has a branch to go through.
    auto* T = new TOwnListTree(nullptr);
    T->Items->AddChild(T->Items->Add(nullptr, "a"), "b");
    delete T;
}

TEST_F(TreeNodesTest, BeginUpdateIsCountedAndRepaintsOnceAtTheEnd) {
    Build({"A"});
    // Forgets the repaints that building the tree caused.
    Host.Host.ResetCounts();
    Tree->Items->BeginUpdate();
    Tree->Items->BeginUpdate();
    // Ten additions, a rename and a Refresh all ask for a repaint while the lock is held twice.
    // The first EndUpdate lowers it from 2 to 1 and shows nothing; the second releases it, and the
    // twelve requests become one repaint.
    for (int I = 0; I < 10; ++I) Tree->Items->Add(nullptr, "n");
    Node("A")->SetText("changed");
    Tree->Refresh();
    Tree->Items->EndUpdate();
    EXPECT_EQ(Repaints(), 0) << "still held once";
    EXPECT_EQ(Host.Host.UpdateCount(Tree), 0);
    EXPECT_TRUE(Tree->IsUpdating());
    Tree->Items->EndUpdate();
    EXPECT_EQ(Repaints(), 1);
    Tree->Items->EndUpdate();  // an unmatched EndUpdate does nothing
    EXPECT_EQ(Repaints(), 1);
    EXPECT_FALSE(Tree->IsUpdating());
}

TEST_F(TreeNodesTest, SettersRepaintOnlyWhenTheValueChanges) {
    TTreeNode* A = Build({"A"});
    Host.Host.ResetCounts();
    // These four calls set what a new node already has, so there is nothing new to show.
    A->SetText("A");
    A->SetImageIndex(-1);
    A->SetStateIndex(-1);
    A->SetHasChildren(false);
    EXPECT_EQ(Repaints(), 0);
    A->SetText("B");
    EXPECT_EQ(Repaints(), 1);
}

// An OnDeletion handler that raises an exception when the node named Fail is deleted, once.
class TFailingDeletion : public TObject {
public:
    std::string Fail;
    void Deletion(TObject*, TTreeNode* N) {
        if (N->Text() != Fail) return;
        // Cleared before raising, so a second attempt to delete the same node goes through.
        Fail.clear();
        throw Exception("deletion failed");
    }
};

TEST_F(TreeNodesTest, RegressionANodeWhoseDeletionFailedIsNotLeftMarkedAsDeleting) {
    TTreeNode* A = Build({"A", " A1", "B"});
    TFailingDeletion Handler;
    // A's handler call comes after A1 has been dealt with, so the failure hits the last step of
    // the deletion.
    Handler.Fail = "A";
    Tree->OnDeletion = TTVExpandedEvent(&Handler, &TFailingDeletion::Deletion);
    EXPECT_THROW(A->Delete(), Exception);
    // An ASSERT, because the lines below use A and may do so only if it is still in the tree.
    ASSERT_EQ(Tree->Items->GetFirstNode(), A) << "the node whose deletion failed stays";
    EXPECT_FALSE(A->Deleting());
    // Selecting A shows that the failed attempt left no mark that would keep the node from normal
    // use.
    A->SetSelected(true);
    EXPECT_TRUE(A->Selected()) << "a node in the tree can be selected";
    A->Delete();
    EXPECT_EQ(Order(*Tree->Items), "B") << "and deleted once its handler lets it go";
}

TEST_F(TreeNodesTest, RegressionAFailedDeletionInClearOrDeleteChildrenReleasesTheUpdateLock) {
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function.
    const std::pair<const char*, void (*)(TTreeView&)> Cases[] = {
        {"Clear", [](TTreeView& T) { T.Items->Clear(); }},
        {"DeleteChildren", [](TTreeView& T) { T.Items->GetFirstNode()->DeleteChildren(); }},
    };
    for (const auto& [Name, Run] : Cases) {
        SCOPED_TRACE(Name);
        Tree->Items->Clear();
        Build({"A", " A1", " A2", "B"});
        TFailingDeletion Handler;
        // Deletion runs from the last child to the first, so A2 is already gone when A1 raises.
        // The exception thus leaves the call halfway, with its update lock still held.
        Handler.Fail = "A1";
        Tree->OnDeletion = TTVExpandedEvent(&Handler, &TFailingDeletion::Deletion);
        EXPECT_THROW(Run(*Tree), Exception);
        EXPECT_FALSE(Tree->IsUpdating());
        Host.Host.ResetCounts();
        // A repaint counted here proves that the lock was released: under a lock left behind, the
        // new node would stay unpainted and the count would be 0.
        Tree->Items->Add(nullptr, "C");
        EXPECT_EQ(Repaints(), 1) << "the tree repaints again";
        // Handler ends with this round, and the event would otherwise still point at it when the
        // next round clears the tree.
        Tree->OnDeletion = {};
    }
}

// An OnDeletion handler that runs Action once, when the node named On is deleted.
class TDeletionAction : public TObject {
public:
    std::string On;
    std::function<void()> Action;
    void Deletion(TObject*, TTreeNode* N) {
        if (N->Text() != On) return;
        // Cleared before the action, which may delete further nodes and so come back here; the
        // action then does not start again from within itself.
        On.clear();
        Action();
    }
};

TEST_F(TreeNodesTest, RegressionAnOnDeletionHandlerDeletingAroundItsNodeEndsInsteadOfLoopingForever) {
    // A deletion, what its handler deletes in the middle of it, and the tree that must remain.
    struct Case {
        const char* Name;
        const char* Deleted;  // the node deleted, whose handler acts
        const char* Handler;  // the node its handler deletes around ("" clears the tree)
        bool ChildrenOnly;
        bool Raises;
        const char* Left;
        int Count;
    };
    // Deleting the parent from a child's handler raises, because the branch holds a node whose
    // deletion is still under way, and all four nodes stay. Deleting the parent's children from
    // the same place ends quietly and leaves A and B. In the last row A's children are gone before
    // A's own handler runs, so its Clear meets an A that is being deleted.
    const Case Cases[] = {
        {"the parent", "A2", "A", false, true, "A A1 A2 B", 4},
        {"the parent's children", "A2", "A", true, false, "A B", 2},
        {"the whole tree from a first-level node", "B", "", false, false, "", 0},
        {"the whole tree from a node whose children are gone", "A", "", false, false, "", 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The previous round's handler no longer exists, so it is detached before Clear deletes
        // nodes and would call it.
        Tree->OnDeletion = {};
        Tree->Items->Clear();
        Build({"A", " A1", " A2", "B"});
        TDeletionAction Handler;
        Handler.On = C.Deleted;
        Handler.Action = [&] {
            if (!*C.Handler)
                Tree->Items->Clear();
            else if (C.ChildrenOnly)
                Node(C.Handler)->DeleteChildren();
            else
                Node(C.Handler)->Delete();
        };
        Tree->OnDeletion = TTVExpandedEvent(&Handler, &TDeletionAction::Deletion);
        // The inner exception passes out of the handler and through the outer Delete, so the
        // caller sees it.
        if (C.Raises)
            EXPECT_THROW(Node(C.Deleted)->Delete(), EInvalidOperation);
        else
            EXPECT_NO_THROW(Node(C.Deleted)->Delete());
        EXPECT_EQ(Order(*Tree->Items), C.Left);
        EXPECT_EQ(Tree->Items->Count(), C.Count);
        // After the refused deletion all four nodes are still there, and none may keep the mark
        // that either attempt put on it.
        for (TTreeNode* N = Tree->Items->GetFirstNode(); N; N = N->GetNext()) EXPECT_FALSE(N->Deleting()) << N->Text();
    }
}

}  // namespace
