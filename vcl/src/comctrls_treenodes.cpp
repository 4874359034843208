// Tree nodes, the node collection with its depth-first order, and node guards.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "vcl/comctrls.h"

namespace vcl {

// ---- TNodeText

std::string_view TNodeText::View() const {
    // The block holds a 32-bit length followed by the characters, and null stands for empty text.
    // The view lasts until the next Assign.
    if (!FBlock) return {};
    std::uint32_t Length;
    std::memcpy(&Length, FBlock, sizeof Length);
    return {FBlock + sizeof Length, Length};
}

void TNodeText::Assign(std::string_view Value) {
    if (Value.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("A node's text is too long");
    // The new block is filled before the old one goes: Value may be a view of this very text.
    char* Block = nullptr;
    if (!Value.empty()) {
        const auto Length = static_cast<std::uint32_t>(Value.size());
        Block = new char[BlockSize(Length)];
        std::memcpy(Block, &Length, sizeof Length);
        std::memcpy(Block + sizeof Length, Value.data(), Length);
    }
    // FBlock changes only here, so a failed allocation above leaves the old text in place.
    delete[] std::exchange(FBlock, Block);
}

// ---- TTreeNode

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FParent(AOwner ? &AOwner->FRoot : nullptr) {}

TTreeNode::~TTreeNode() {
    // A node that is not in the tree has no bookkeeping to undo; AddNode relies on this when it
    // deletes a node it could not link.
    if (!(FFlags & fLinked)) return;
    // A node destroyed with delete rather than Delete gets the same treatment, only after its
    // derived part is gone.
    TTreeNodes* Nodes = Owner();
    // Delete has already marked the node and run this step itself; a second run would raise
    // FDeletingCount again.
    if (!Deleting()) Nodes->NodeDestroying(this);
    Nodes->NodeDestroyed(this);
}

// Climbs to the hidden root, which keeps its collection in FData. The cost grows with depth, and a
// node made without a collection has no root above it and yields null.
TTreeNodes* TTreeNode::Owner() const {
    const TTreeNode* N = this;
    while (N->FParent) N = N->FParent;
    return N->FFlags & fRoot ? static_cast<TTreeNodes*>(N->FData) : nullptr;
}

TCustomTreeView* TTreeNode::GetTreeView() const {
    const TTreeNodes* Nodes = Owner();
    return Nodes ? Nodes->Owner() : nullptr;
}

int TTreeNode::Index() const {
    int I = 0;
    for (const TTreeNode* P = getPrevSibling(); P; P = P->getPrevSibling()) ++I;
    return I;
}

// Counts nodes in collapsed branches too. The first call after the order was dropped renumbers the
// whole tree.
int TTreeNode::AbsoluteIndex() const {
    if (!(FFlags & fLinked)) return -1;
    Owner()->ValidateOrder();
    return FAbsoluteIndex;
}

int TTreeNode::Count() const {
    int N = 0;
    for (const TTreeNode* C = FFirstChild; C; C = C->FNextSibling) ++N;
    return N;
}

TTreeNode* TTreeNode::Item(int Index) const {
    // A negative index starts at null and so ends in the same exception as one past the last
    // child.
    TTreeNode* C = Index >= 0 ? FFirstChild : nullptr;
    for (int I = 0; C && I < Index; ++I) C = C->FNextSibling;
    if (!C) throw EListError(Format("Tree node index out of range (%d)", Index));
    return C;
}

int TTreeNode::IndexOf(const TTreeNode* Child) const { return Child && Child->FParent == this ? Child->Index() : -1; }

bool TTreeNode::HasAsParent(const TTreeNode* Ancestor) const {
    if (!Ancestor) return false;
    for (const TTreeNode* P = FParent; P; P = P->FParent)
        if (P == Ancestor) return true;
    return false;
}

TTreeNode* TTreeNode::GetNextChild(const TTreeNode* Value) const {
    return Value && Value->FParent == this ? Value->FNextSibling : nullptr;
}

TTreeNode* TTreeNode::GetPrevChild(const TTreeNode* Value) const {
    return Value && Value->FParent == this ? Value->getPrevSibling() : nullptr;
}

// Depth-first: the first child, else the next sibling of the nearest node that has one, climbing
// from this node. The climb passes the hidden root, which has no sibling, and ends at null.
TTreeNode* TTreeNode::GetNext() const {
    if (FFirstChild) return FFirstChild;
    for (const TTreeNode* N = this; N; N = N->FParent)
        if (N->FNextSibling) return N->FNextSibling;
    return nullptr;
}

// The deepest last descendant of the previous sibling, else the parent. With A holding A1 and A2,
// the node before A's next sibling is A2.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* P = getPrevSibling();
    if (!P) return Parent();
    while (TTreeNode* Last = P->GetLastChild()) P = Last;
    return P;
}

// Looks at this node's own expansion but not at its ancestors', so a walk should start from a
// shown node.
TTreeNode* TTreeNode::GetNextVisible() const {
    if (Expanded() && FFirstChild) return FFirstChild;
    for (const TTreeNode* N = this; N; N = N->FParent)
        if (N->FNextSibling) return N->FNextSibling;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
    TTreeNode* P = getPrevSibling();
    if (!P) return Parent();
    while (P->Expanded() && P->FFirstChild) P = P->GetLastChild();
    return P;
}

bool TTreeNode::IsVisible() const {
    for (const TTreeNode* P = Parent(); P; P = P->Parent())
        if (!P->Expanded()) return false;
    return true;
}

void TTreeNode::SetText(std::string_view Value) {
    if (Value == Text()) return;
    TCustomTreeView* T = GetTreeView();
    // The tree is asked before the text changes and told after, with the old value handed back,
    // since the label's width enters the layout.
    const int Old = T ? T->NodeSizeChanging(this) : -1;
    FText.Assign(Value);
    if (T) T->NodeSizeChanged(this, Old);
}

void TTreeNode::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    TCustomTreeView* T = GetTreeView();
    const int Old = T ? T->NodeSizeChanging(this) : -1;
    FImageIndex = Value;
    if (T) T->NodeSizeChanged(this, Old);
}

void TTreeNode::SetSelectedIndex(int Value) {
    if (Value == FSelectedIndex) return;
    FSelectedIndex = Value;
    // Geometry does not use this index, so no width needs recounting, unlike in SetImageIndex.
    if (TCustomTreeView* T = GetTreeView()) T->NodeLooksChanged(this);
}

void TTreeNode::SetStateIndex(int Value) {
    if (Value == FStateIndex) return;
    TCustomTreeView* T = GetTreeView();
    const int Old = T ? T->NodeSizeChanging(this) : -1;
    FStateIndex = Value;
    if (T) T->NodeSizeChanged(this, Old);
}

void TTreeNode::SetHasChildren(bool Value) {
    if (Value == HasChildren()) return;
    SetFlag(fHasChildren, Value);
    if (TCustomTreeView* T = GetTreeView()) T->NodeLooksChanged(this);
}

void TTreeNode::Expand(bool Recurse) {
    if (TCustomTreeView* T = GetTreeView()) T->ExpandNode(this, Recurse);
}

void TTreeNode::Collapse(bool Recurse) {
    if (TCustomTreeView* T = GetTreeView()) T->CollapseNode(this, Recurse);
}

bool TTreeNode::Selected() const {
    const TCustomTreeView* T = GetTreeView();
    return T && T->FSelected == this;
}

// Clearing acts only if this node is the selected one, so it leaves another node's selection
// alone. A node being deleted ignores both values.
void TTreeNode::SetSelected(bool Value) {
    TCustomTreeView* T = GetTreeView();
    if (!T || Deleting()) return;
    if (Value)
        T->SelectNode(this, true);
    else if (T->FSelected == this)
        T->SelectNode(nullptr, true);
}

bool TTreeNode::DropTarget() const {
    const TCustomTreeView* T = GetTreeView();
    return T && T->FDropTarget == this;
}

void TTreeNode::SetDropTarget(bool Value) {
    TCustomTreeView* T = GetTreeView();
    if (!T) return;
    if (Value)
        T->SetDropTarget(this);
    else if (T->FDropTarget == this)
        T->SetDropTarget(nullptr);
}

TRect TTreeNode::DisplayRect(bool TextOnly) const {
    const TCustomTreeView* T = GetTreeView();
    return T ? T->NodeRect(this, TextOnly) : TRect{};
}

void TTreeNode::MakeVisible() {
    TCustomTreeView* T = GetTreeView();
    if (!T) return;
    std::vector<TTreeNode*> Path;
    // The path is gathered up front and expanded from the outermost ancestor inwards, so that
    // outer rows appear before inner ones. Handlers may destroy this node, which ends the loop
    // through Self.
    for (TTreeNode* P = Parent(); P; P = P->Parent()) Path.push_back(P);
    TTreeNodeGuard Self(this);
    for (auto It = Path.rbegin(); It != Path.rend() && Self; ++It) (*It)->Expand(false);
    if (Self && T->ScrollIntoView(this)) T->Invalidate();
}

void TTreeNode::Delete() {
    if (TTreeNodes* Nodes = Owner()) Nodes->Delete(this);
}

void TTreeNode::DeleteChildren() {
    TTreeNodes* Nodes = FFirstChild ? Owner() : nullptr;
    if (!Nodes) return;
    TCustomTreeView* T = Nodes->Owner();
    TTreeNodeGuard Self(this);
    Nodes->BeginUpdate();
    // A deleted selection lands on this node; no CanChange, since a deletion cannot be refused.
    bool Moved = false;
    // Moving the selection up front spares a change for each deleted child; Change is called once
    // at the end.
    if (T->FSelected && T->FSelected->HasAsParent(this)) {
        T->FSelected = this;
        Moved = true;
    }
    try {
        // A child being deleted already goes by itself.
        for (TTreeNode* C = GetLastChild(); Self && C;) {
            if (C->Deleting()) {
                C = C->getPrevSibling();
                continue;
            }
            Nodes->Delete(C);
            C = Self ? GetLastChild() : nullptr;
        }
    } catch (...) {
        Nodes->EndUpdate();
        throw;
    }
    Nodes->EndUpdate();
    if (Self && Moved && T->FSelected == this && !T->IsDestroying()) T->Change(this);
}

void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
    TTreeNodes* Nodes = Owner();
    if (!Nodes || Destination == this) return;
    if (Destination && (Destination->Owner() != Nodes || Destination->HasAsParent(this)))
        throw EInvalidOperation("A node cannot be moved into its own branch or another tree");
    TTreeNode* OldParent = Parent();
    TCustomTreeView* T = Nodes->Owner();
    // The widths come off while the branch is still at its old place and go back on at the new
    // one, because a label's edge depends on its node's level.
    if (T) T->BranchWidths(this, false);
    Nodes->Unlink(this);
    Nodes->Link(this, Destination, Mode);
    if (T) {
        T->BranchWidths(this, true);
        T->StructureChanged(OldParent);
        T->StructureChanged(Parent());
    }
}

// Works through the setters so that the tree hears of changes in size and looks. Children and
// expansion are not copied, and the data pointer is passed as it is.
void TTreeNode::Assign(TPersistent* Source) {
    auto* N = dynamic_cast<TTreeNode*>(Source);
    if (!N) return TPersistent::Assign(Source);
    SetText(N->Text());
    SetImageIndex(N->FImageIndex);
    SetSelectedIndex(N->FSelectedIndex);
    SetStateIndex(N->FStateIndex);
    SetData(N->FData);
    SetHasChildren(N->HasChildren());
}

// ---- TTreeNodeGuard

TTreeNodeGuard* TTreeNodeGuard::FFirst = nullptr;

// ---- TTreeNodes

namespace {
// The node after D in depth-first order without leaving Root's branch.
const TTreeNode* NextInBranch(const TTreeNode* D, const TTreeNode* Root) {
    if (D->getFirstChild()) return D->getFirstChild();
    // Reaching Root ends the climb before its own sibling is looked at.
    for (; D && D != Root; D = D->Parent())
        if (D->getNextSibling()) return D->getNextSibling();
    return nullptr;
}

bool BranchHoldsDeleting(const TTreeNode* N) {
    for (const TTreeNode* D = N; D; D = NextInBranch(D, N))
        if (D->Deleting()) return true;
    return false;
}

int BranchSize(const TTreeNode* N) {
    int Size = 1;
    for (const TTreeNode* D = N->getFirstChild(); D; D = NextInBranch(D, N)) ++Size;
    return Size;
}
}  // namespace

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner), FRoot(TTreeNode::TRootOf{this}) {}

TTreeNodes::~TTreeNodes() {
    Clear();
    // What Clear passed over (a node being deleted) goes with the collection all the same.
    for (const TTreeNode* N = GetFirstNode(); N; N = N->GetNext())
        for (TTreeNodeGuard* G = TTreeNodeGuard::FFirst; G; G = G->FNext)
            if (G->FNode == N) G->FNode = nullptr;
}

// Index counts depth-first over all levels, unlike in TTreeNode::Item, which counts the children
// of one node.
TTreeNode* TTreeNodes::Item(int Index) const {
    if (Index < 0 || Index >= FCount) throw EListError(Format("Tree node index out of range (%d)", Index));
    ValidateOrder();
    return FOrder[static_cast<std::size_t>(Index)];
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, std::string_view S) { return AddNode(Sibling, naAdd, S); }
TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, std::string_view S) { return AddNode(Sibling, naAddFirst, S); }
TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, std::string_view S) { return AddNode(Parent, naAddChild, S); }
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, std::string_view S) {
    return AddNode(Parent, naAddChildFirst, S);
}
// A null Sibling leaves nothing to go in front of, so the node is appended to the first level.
TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, std::string_view S) { return AddNode(Sibling, naInsert, S); }

TTreeNode* TTreeNodes::AddNode(TTreeNode* Relative, TNodeAttachMode Mode, std::string_view S) {
    if (Relative && (Relative->Owner() != this || Relative->Deleting()))
        throw EInvalidOperation("The node to add at is not a live node of this tree");
    TTreeNode* N = FOwner->CreateNode();
    // The node is not linked yet, so deleting it touches neither the tree's lists nor its counts.
    if (!N || N->Owner() != this) {
        delete N;
        throw EInvalidOperation("The node factory must make nodes of the tree's own collection");
    }
    try {
        // Filled before linking, so a failure here leaves the tree as it was.
        N->FText.Assign(S);
    } catch (...) {
        delete N;
        throw;
    }
    Link(N, Relative, Mode);
    FOwner->ChildAdded(N);
    return N;
}

void TTreeNodes::Link(TTreeNode* N, TTreeNode* Relative, TNodeAttachMode Mode) {
    const bool AsChild = Mode == naAddChild || Mode == naAddChildFirst;
    TTreeNode* Parent = !Relative ? &FRoot : AsChild ? Relative : Relative->FParent;
    TTreeNode* Before = nullptr;  // the sibling N goes in front of; null: at the end
    if (Mode == naAddFirst || Mode == naAddChildFirst) Before = Parent->FFirstChild;
    if (Mode == naInsert) Before = Relative;
    // Appending on the right edge of the tree keeps the depth-first order valid.
    bool AtEnd = !Before && !N->FFirstChild;
    // With A holding A1, then B, a node added under B takes index 3 at the end of the order; under
    // A it would fall before B, so the order is dropped. A node with children is excluded too,
    // since its whole branch would need places.
    for (const TTreeNode* P = Parent; P && AtEnd; P = P->FParent) AtEnd = !P->FNextSibling;
    if (AtEnd && FOrderValid) {
        FOrder.push_back(N);
        N->FAbsoluteIndex = static_cast<int>(FOrder.size()) - 1;
    } else {
        OrderChanged();
    }

    // Forward links end in null, while the first sibling's FPrevSibling points at the last: for A,
    // B, C, A's is C. Appending therefore needs no walk, and a lone child points at itself. First
    // is a reference, so assigning to it changes the parent's head.
    TTreeNode*& First = Parent->FFirstChild;
    N->FParent = Parent;
    N->FNextSibling = Before;
    if (!First) {
        N->FPrevSibling = N;
        First = N;
    } else {
        // In front of Before, or after the last sibling, which the first one leads to.
        TTreeNode* After = Before ? Before->FPrevSibling : First->FPrevSibling;
        // When N goes in front of the first sibling, After is the last one, and N as the new head
        // takes over the pointer to it.
        N->FPrevSibling = After;
        if (Before == First)
            First = N;
        else
            After->FNextSibling = N;
        (Before ? Before : First)->FPrevSibling = N;
    }
    Parent->SetFlag(TTreeNode::fHasChildren, true);
    // MoveTo links a node with its whole branch, so the count may rise by more than one.
    FCount += BranchSize(N);
    N->SetFlag(TTreeNode::fLinked, true);
}

void TTreeNodes::Unlink(TTreeNode* N) {
    TTreeNode* Parent = N->FParent;
    TTreeNode*& First = Parent->FFirstChild;
    if (N == First)
        First = N->FNextSibling;
    else
        N->FPrevSibling->FNextSibling = N->FNextSibling;
    // The node after N, or the first one when N was the last, takes N's previous sibling.
    if (TTreeNode* Next = N->FNextSibling ? N->FNextSibling : First) Next->FPrevSibling = N->FPrevSibling;
    // Otherwise a child added later would show up at once in a node that is already expanded.
    if (!Parent->FFirstChild) Parent->SetFlag(TTreeNode::fExpanded, false);
    const int Branch = BranchSize(N);
    FCount -= Branch;
    // Only a leaf at the very end can go without shifting others. Deleting from the last child
    // backwards, as Clear does, meets this case each time while the order is valid.
    if (FOrderValid && Branch == 1 && !FOrder.empty() && FOrder.back() == N)
        FOrder.pop_back();
    else
        OrderChanged();
    // Owner still works for the detached node, though the root no longer lists it.
    N->FParent = &FRoot;
    N->FNextSibling = N->FPrevSibling = nullptr;
    N->FAbsoluteIndex = -1;
    N->SetFlag(TTreeNode::fLinked, false);
}

void TTreeNodes::OrderChanged() {
    FOrderValid = false;
    // Swapping with a temporary also frees the memory, and leaves no pointer to a node about to
    // go.
    std::vector<TTreeNode*>().swap(FOrder);
}

void TTreeNodes::ValidateOrder() const {
    if (FOrderValid) return;
    FOrder.clear();
    FOrder.reserve(static_cast<std::size_t>(FCount));
    for (TTreeNode* N = GetFirstNode(); N; N = N->GetNext()) {
        N->FAbsoluteIndex = static_cast<int>(FOrder.size());
        FOrder.push_back(N);
    }
    FOrderValid = true;
}

// Ignores null, unlinked or foreign nodes and those already being deleted. Only Node's own branch
// is searched for a running deletion, not its ancestors, so NodeDestroying can still delete the
// children of a node it has marked.
void TTreeNodes::Delete(TTreeNode* Node) {
    if (!Node || Node->Deleting() || !(Node->FFlags & TTreeNode::fLinked) || Node->Owner() != this) return;
    // The deletion under way further up the stack still needs its node's parents when it ends.
    if (FDeletingCount > 0 && BranchHoldsDeleting(Node))
        throw EInvalidOperation("A node cannot be deleted while a node of its branch is being deleted");
    TCustomTreeView* T = FOwner;
    const bool Moved = NodeDestroying(Node);
    // Read after NodeDestroying, which may have moved the selection; the guard notices if handlers
    // destroy that node too.
    TTreeNode* Target = T->FSelected;
    TTreeNodeGuard Survivor(Target);
    delete Node;
    // One OnChange for the selection that moved, if it is still where the deletion put it.
    const bool Still = Target ? Survivor && T->FSelected == Target : T->FSelected == nullptr;
    if (Moved && Still && !T->IsDestroying()) T->Change(Target);
}

bool TTreeNodes::NodeDestroying(TTreeNode* Node) {
    const bool Moved = FOwner->NodeDestroying(Node);
    // Marked before the children go, so a handler that asks to delete this node again returns at
    // once from Delete.
    Node->SetFlag(TTreeNode::fDeleting, true);
    ++FDeletingCount;
    try {
        while (TTreeNode* Last = Node->GetLastChild()) Delete(Last);
        if (!FOwner->IsDestroying()) FOwner->Delete(Node);
    } catch (...) {
        // The node stays in the tree, so it must not stay marked: a later Delete would skip it.
        Node->SetFlag(TTreeNode::fDeleting, false);
        --FDeletingCount;
        throw;
    }
    return Moved;
}

void TTreeNodes::NodeDestroyed(TTreeNode* Node) {
    // Balances the increment in NodeDestroying. The guards then turn null before the deletions
    // below can run handlers.
    if (Node->Deleting()) --FDeletingCount;
    for (TTreeNodeGuard* G = TTreeNodeGuard::FFirst; G; G = G->FNext)
        if (G->FNode == Node) G->FNode = nullptr;
    // Children added to the node while it was told of its deletion go with it.
    while (TTreeNode* Last = Node->GetLastChild()) Delete(Last);
    // Taken before Unlink, which resets FParent; the tree needs the former parent at the end.
    TTreeNode* Parent = Node->Parent();
    if (!FOwner->IsDestroying()) FOwner->BranchWidths(Node, false);
    Unlink(Node);
    FOwner->NodeDestroyed(Node, Parent);
}

void TTreeNodes::Clear() {
    if (!GetFirstNode()) return;
    TCustomTreeView* T = FOwner;
    const bool HadSelection = T->FSelected != nullptr;
    // Cleared first, so that the deletions do not pass the selection from node to node; a single
    // Change follows after the last one.
    T->FSelected = nullptr;
    BeginUpdate();
    try {
        // A first-level node being deleted already goes by itself.
        for (TTreeNode* N = FRoot.GetLastChild(); N;) {
            if (N->Deleting()) {
                N = N->getPrevSibling();
                continue;
            }
            Delete(N);
            N = FRoot.GetLastChild();
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    if (HadSelection && !T->IsDestroying()) T->Change(nullptr);
}

void TTreeNodes::BeginUpdate() { ++FOwner->FUpdateCount; }

void TTreeNodes::EndUpdate() {
    // A surplus call is ignored, and with nested updates only the outermost one goes on to the
    // pending repaint.
    if (FOwner->FUpdateCount == 0 || --FOwner->FUpdateCount > 0) return;
    if (FOwner->FPendingPaint) {
        FOwner->FPendingPaint = false;
        FOwner->Invalidate();
    }
}

void TTreeNodes::Assign(TPersistent* Source) {
    auto* Other = dynamic_cast<TTreeNodes*>(Source);
    if (!Other) return TPersistent::Assign(Source);
    // Clear would otherwise empty the source.
    if (Other == this) return;
    BeginUpdate();
    try {
        Clear();
        // Copy depth first, pairing each source node with its copy's parent.
        std::vector<std::pair<const TTreeNode*, TTreeNode*>> Stack;
        // Pushed last to first, so that the first sibling is popped first. For A holding A1, then
        // B, the copies are added as A, A1, B, each at the end of the tree, which lets Link extend
        // the order instead of dropping it.
        for (const TTreeNode* N = Other->FRoot.GetLastChild(); N; N = N->getPrevSibling())
            Stack.push_back({N, nullptr});
        while (!Stack.empty()) {
            auto [From, Parent] = Stack.back();
            Stack.pop_back();
            TTreeNode* To = AddChild(Parent, From->Text());
            To->Assign(const_cast<TTreeNode*>(From));
            for (const TTreeNode* C = From->GetLastChild(); C; C = C->getPrevSibling()) Stack.push_back({C, To});
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

VCL_CLASS_BEGIN(TTreeNode, TPersistent)
VCL_CLASS_END_NO_FACTORY(TTreeNode, TPersistent)

VCL_CLASS_BEGIN(TTreeNodes, TPersistent)
VCL_CLASS_END_NO_FACTORY(TTreeNodes, TPersistent)

}  // namespace vcl
