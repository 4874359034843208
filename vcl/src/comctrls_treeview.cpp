// The tree view's properties, hooks, selection and expansion, and how node changes reach the
// layout and the screen.
#include "vcl/comctrls.h"
#include "vcl/menus.h"

namespace vcl {

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TTreeNodes>(this)) {
    SetBounds(0, 0, 20 * CellWidth, 6 * CellHeight);
    SetColor(clWindow);
    TabStop = true;
    // Both lists report to the same handler, because a change in either one can alter how wide the
    // rows are.
    FImageLink.OnChange = TNotifyEvent(this, &TCustomTreeView::ImageListChange);
    FStateLink.OnChange = TNotifyEvent(this, &TCustomTreeView::ImageListChange);
}

TCustomTreeView::~TCustomTreeView() {
    // The nodes go while the tree's own members are still alive, so a call back from a dying node
    // finds valid fields.
    Destroying();
    FItems->Clear();
}

// The tree keeps its own node list and fills it through Assign. Null and the tree's own list are
// ignored.
void TCustomTreeView::SetItems(TTreeNodes* Value) {
    if (Value && Value != FItems.get()) FItems->Assign(Value);
}

// OnChanging may refuse the new node, and the setter drops that result, so a caller has to read
// the selection back to be sure.
void TCustomTreeView::SetSelected(TTreeNode* Value) { SelectNode(Value, true); }

// Null clears the mark. A node of another tree or one being deleted is ignored, so the old target
// stays.
void TCustomTreeView::SetDropTarget(TTreeNode* Value) {
    if (Value == FDropTarget || (Value && (Value->Owner() != FItems.get() || Value->Deleting()))) return;
    FDropTarget = Value;
    Invalidate();
}

void TCustomTreeView::SetImages(TCustomImageList* Value) {
    if (Value == FImages) return;
    if (FImages) {
        FImages->UnRegisterChanges(&FImageLink);
        RemoveFreeNotification(FImages);
    }
    // The field is switched before the layout is told, so widths are measured with the new list.
    FImages = Value;
    if (Value) {
        Value->RegisterChanges(&FImageLink);
        FreeNotification(Value);
    }
    WidthsChanged();
}

void TCustomTreeView::SetStateImages(TCustomImageList* Value) {
    if (Value == FStateImages) return;
    if (FStateImages) {
        FStateImages->UnRegisterChanges(&FStateLink);
        RemoveFreeNotification(FStateImages);
    }
    FStateImages = Value;
    if (Value) {
        Value->RegisterChanges(&FStateLink);
        FreeNotification(Value);
    }
    WidthsChanged();
}

void TCustomTreeView::ImageListChange(TObject*) { WidthsChanged(); }

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    // Two separate tests, since one list may serve both properties. Each field is cleared before
    // WidthsChanged so that the dying list is not measured.
    if (Operation == opRemove) {
        if (AComponent == FImages) {
            FImages = nullptr;
            WidthsChanged();
        }
        if (AComponent == FStateImages) {
            FStateImages = nullptr;
            WidthsChanged();
        }
    }
    TWinControl::Notification(AComponent, Operation);
}

void TCustomTreeView::SetIndent(int Value) {
    // Clamping comes before the comparison, so setting -5 when the indent is already 0 does
    // nothing.
    Value = std::max(Value, 0);
    if (Value == FIndent) return;
    FIndent = Value;
    WidthsChanged();
}

void TCustomTreeView::SetItemHeight(int Value) {
    // Paint divides the client height by this value, so 0 or less becomes 1.
    Value = std::max(Value, 1);
    if (Value == FItemHeight) return;
    FItemHeight = Value;
    RowsChanged();
}

void TCustomTreeView::SetShowLines(bool Value) {
    if (Value == FShowLines) return;
    FShowLines = Value;
    Invalidate();
}

void TCustomTreeView::SetShowRoot(bool Value) {
    if (Value == FShowRoot) return;
    FShowRoot = Value;
    // Without the root column each level moves left by one indent. With an indent of 20, the line
    // of level 1 lies at 30 with it and at 10 without.
    WidthsChanged();
}

void TCustomTreeView::SetShowButtons(bool Value) {
    if (Value == FShowButtons) return;
    FShowButtons = Value;
    Invalidate();
}

void TCustomTreeView::SetHideSelection(bool Value) {
    if (Value == FHideSelection) return;
    FHideSelection = Value;
    // A focused tree paints its selection highlighted whatever this setting is, so only an
    // unfocused one needs a repaint.
    if (FSelected && !Focused()) Invalidate();
}

void TCustomTreeView::Invalidate() {
    // Painting waits for the last EndUpdate.
    if (FUpdateCount > 0) {
        FPendingPaint = true;
        return;
    }
    TWinControl::Invalidate();
}

void TCustomTreeView::Update() {
    // An immediate repaint inside an update would show a half-changed tree, so it becomes a
    // pending paint as well.
    if (FUpdateCount > 0) {
        FPendingPaint = true;
        return;
    }
    TWinControl::Update();
}

void TCustomTreeView::CreateWnd() {
    TWinControl::CreateWnd();
    // The rows are worked out afresh once the inherited call has made the window.
    RowsChanged();
}

void TCustomTreeView::DestroyWnd() {
    FSearchText.clear();
    TWinControl::DestroyWnd();
}

// ---- hooks

bool TCustomTreeView::CanChange(TTreeNode* Node) {
    // With no handler the change is allowed. Node is null when the selection is being cleared.
    bool Allow = true;
    if (OnChanging.Assigned()) OnChanging(this, Node, Allow);
    return Allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
    // FSelected already holds the new node here, or null after the selection was cleared.
    if (OnChange.Assigned()) OnChange(this, Node);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
    bool Allow = true;
    if (OnExpanding.Assigned()) OnExpanding(this, Node, Allow);
    return Allow;
}

void TCustomTreeView::Expand(TTreeNode* Node) {
    // Only raises the event; ExpandNode does the actual expanding and calls this last.
    if (OnExpanded.Assigned()) OnExpanded(this, Node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
    bool Allow = true;
    if (OnCollapsing.Assigned()) OnCollapsing(this, Node, Allow);
    return Allow;
}

void TCustomTreeView::Collapse(TTreeNode* Node) {
    if (OnCollapsed.Assigned()) OnCollapsed(this, Node);
}

void TCustomTreeView::Delete(TTreeNode* Node) {
    // Only tells the handler; the node is not destroyed here.
    if (OnDeletion.Assigned()) OnDeletion(this, Node);
}

// The new node is bound to this tree's list, and the caller receives the bare pointer.
TTreeNode* TCustomTreeView::CreateNode() { return new TTreeNode(FItems.get()); }

// ---- selection and expansion

bool TCustomTreeView::SelectNode(TTreeNode* Node, bool Ask) {
    // Selecting the current node again succeeds without raising either event.
    if (Node == FSelected) return true;
    if (Node && (Node->Owner() != FItems.get() || Node->Deleting())) return false;
    TTreeNodeGuard Guard(Node);
    TComponentGuard Self(this);  // a handler may destroy the tree, also when Node is null
    if (Ask && !CanChange(Node)) return false;
    // The order matters: no member may be read once the tree is gone, and Node may be read only
    // while its guard holds. A null Node has no guard to test.
    if (!Self || (Node && (!Guard || Node->Deleting()))) return false;  // the handler destroyed it
    FSelected = Node;
    if (Node) FScrollToSelection = true;
    Invalidate();
    // The handler may destroy the tree, so no member is touched after this call.
    Change(Node);
    return true;
}

void TCustomTreeView::ExpandNode(TTreeNode* Node, bool Recurse) {
    if (!Node || Node->Deleting()) return;
    TTreeNodeGuard Guard(Node);
    if (!Node->Expanded() && NodeShowsButton(Node)) {
        // The handler runs before the children are looked at, so it can fill them in on demand. A
        // refusal also ends a recursive call, leaving the whole branch as it was.
        if (!CanExpand(Node) || !Guard) return;
        // The hook may have rebuilt the children; a node left without any stays collapsed.
        if (Node->getFirstChild() && !Node->Expanded()) {
            // The flag is set before BranchShown, and CollapseNode clears it only after
            // BranchHiding, so both run while the children count as shown. A node under a
            // collapsed ancestor changes the flag alone.
            Node->SetFlag(TTreeNode::fExpanded, true);
            if (Node->IsVisible()) BranchShown(Node);
            Expand(Node);
            if (!Guard) return;
        }
    }
    if (!Recurse) return;
    for (TTreeNode* C = Node->getFirstChild(); C && Guard;) {
        // The next sibling is read only after the recursion, because handlers may add or remove
        // nodes. If the child itself was destroyed, the walk stops there.
        TTreeNodeGuard Child(C);
        ExpandNode(C, true);
        C = Child ? Child->getNextSibling() : nullptr;
    }
}

void TCustomTreeView::CollapseNode(TTreeNode* Node, bool Recurse) {
    if (!Node || Node->Deleting()) return;
    TTreeNodeGuard Guard(Node);
    if (Node->Expanded()) {
        // A refusal here, or of the selection's move to Node below, leaves the node expanded and
        // its descendants untouched.
        if (!CanCollapse(Node) || !Guard) return;
        // The selection may not stay hidden in the collapsed branch.
        if (Node->Expanded() && FSelected && FSelected->HasAsParent(Node))
            if (!SelectNode(Node, true) || !Guard) return;
        // Tested again because the handlers above may already have collapsed the node.
        if (Node->Expanded()) {
            if (Node->IsVisible()) BranchHiding(Node);
            Node->SetFlag(TTreeNode::fExpanded, false);
        }
        Collapse(Node);
        if (!Guard) return;
    }
    if (!Recurse) return;
    // Reached for an already collapsed node too, so expanded nodes deeper inside it are also
    // reset.
    for (TTreeNode* C = Node->getFirstChild(); C && Guard;) {
        TTreeNodeGuard Child(C);
        CollapseNode(C, true);
        C = Child ? Child->getNextSibling() : nullptr;
    }
}

void TCustomTreeView::ToggleNode(TTreeNode* Node) {
    // Node must not be null here, unlike in ExpandNode and CollapseNode.
    if (Node->Expanded())
        CollapseNode(Node, false);
    else
        ExpandNode(Node, false);
}

void TCustomTreeView::FullExpand() {
    // Walks the top-level nodes; a refused one keeps its state and the walk goes on to the next.
    // If a handler destroys the tree, the guard fails and the loop ends without touching it.
    for (TTreeNode* N = FItems->GetFirstNode(); N;) {
        TTreeNodeGuard G(N);
        ExpandNode(N, true);
        N = G ? G->getNextSibling() : nullptr;
    }
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* N = FItems->GetFirstNode(); N;) {
        TTreeNodeGuard G(N);
        CollapseNode(N, true);
        N = G ? G->getNextSibling() : nullptr;
    }
}

// ---- node changes

void TCustomTreeView::NodeLooksChanged(const TTreeNode* Node) {
    if (Node->IsVisible()) Invalidate();
}

// Call this before a change that affects the node's width, and hand the result to NodeSizeChanged
// afterwards. -1 means the node is not visible and has no width counted.
int TCustomTreeView::NodeSizeChanging(const TTreeNode* Node) const {
    return Node->IsVisible() ? Geometry(Node).LabelRight : -1;
}

void TCustomTreeView::NodeSizeChanged(const TTreeNode* Node, int Old) {
    if (Old >= 0) {
        // The old right edge is taken out of the count before the new one goes in. If a label
        // grows from 120 to 150, one entry for 120 is removed and the node is counted again at
        // 150.
        CountWidth(Old, -1);
        WidthShown(Node);
    }
    Invalidate();
}

void TCustomTreeView::ChildAdded(TTreeNode* Node) {
    // The new node's width is counted on its own, before the rows are rebuilt.
    if (Node->IsVisible()) WidthShown(Node);
    StructureChanged(Node->Parent());
}

void TCustomTreeView::BranchWidths(const TTreeNode* Node, bool Shown) const {
    // Hidden branches have no widths counted. A branch about to be hidden must therefore be passed
    // while it is still visible, or its widths would stay in the count.
    if (!Node->IsVisible()) return;
    for (const TTreeNode* N = Node; N; N = NextShownIn(Node, N)) Shown ? WidthShown(N) : WidthHidden(N);
}

void TCustomTreeView::StructureChanged(const TTreeNode* Parent) {
    // A null parent means a top-level node, which always affects the rows. Under a collapsed but
    // visible parent no row changes, and under a hidden one nothing on screen does.
    if (!Parent || (Parent->Expanded() && Parent->IsVisible()))
        RowsChanged();
    else if (Parent->IsVisible())
        Invalidate();  // its expand button may have come or gone
}

bool TCustomTreeView::NodeDestroying(TTreeNode* Node) {
    if (FDropTarget && (FDropTarget == Node || FDropTarget->HasAsParent(Node))) FDropTarget = nullptr;
    // True tells the caller that the selection has moved. A selected descendant counts too, since
    // it goes down with Node.
    if (!FSelected || (FSelected != Node && !FSelected->HasAsParent(Node))) return false;
    // The next sibling, else the previous one, else the parent survives the deletion.
    TTreeNode* S = Node->getNextSibling();
    while (S && S->Deleting()) S = S->getNextSibling();
    // Nodes already being deleted are passed over. Of A, B and C, deleting B selects C, deleting C
    // selects B, and deleting an only child selects its parent.
    if (!S) {
        S = Node->getPrevSibling();
        while (S && S->Deleting()) S = S->getPrevSibling();
    }
    if (!S) {
        S = Node->Parent();
        while (S && S->Deleting()) S = S->Parent();
    }
    // Set directly, without OnChanging, because a deletion cannot be refused at this point. S is
    // null when no node is left to take over.
    FSelected = S;
    if (S) FScrollToSelection = true;
    return true;
}

void TCustomTreeView::NodeDestroyed(TTreeNode* Node, const TTreeNode* Parent) {
    // Clears what may still point at the node, for instance if it was selected again after
    // NodeDestroying.
    if (FSelected == Node) FSelected = nullptr;
    if (FDropTarget == Node) FDropTarget = nullptr;
    // Node must still be readable here. One that holds a row takes the row path; for others the
    // parent decides what to refresh.
    if (Node->FRow >= 0)
        RowDestroyed(Node);
    else
        StructureChanged(Parent);
}

VCL_CLASS_BEGIN(TCustomTreeView, TWinControl)
VCL_CLASS_END_NO_FACTORY(TCustomTreeView, TWinControl)

TTreeView::TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}

// The properties a form designer shows for the tree view, in the order it lists them.
VCL_CLASS_BEGIN(TTreeView, TCustomTreeView)
    using detail::Inherited;
    Published("Align", Inherited<TTreeView>(&TTreeView::Align));
    // A type name is passed for Color and for the events; the other properties go without one.
    Published("Color", Inherited<TTreeView>(&TTreeView::Color), "TColor");
    Published("DragMode", Inherited<TTreeView>(&TTreeView::DragMode));
    Published("Font", Inherited<TTreeView>(&TTreeView::Font));
    Published("HideSelection", Inherited<TTreeView>(&TTreeView::HideSelection));
    Published("Images", Inherited<TTreeView>(&TTreeView::Images));
    Published("Indent", Inherited<TTreeView>(&TTreeView::Indent));
    Published("ItemHeight", Inherited<TTreeView>(&TTreeView::ItemHeight));
    Published("PopupMenu", Inherited<TTreeView>(&TTreeView::PopupMenu));
    Published("ReadOnly", Inherited<TTreeView>(&TTreeView::ReadOnly));
    Published("RightClickSelect", Inherited<TTreeView>(&TTreeView::RightClickSelect));
    Published("ShowButtons", Inherited<TTreeView>(&TTreeView::ShowButtons));
    Published("ShowLines", Inherited<TTreeView>(&TTreeView::ShowLines));
    Published("ShowRoot", Inherited<TTreeView>(&TTreeView::ShowRoot));
    Published("StateImages", Inherited<TTreeView>(&TTreeView::StateImages));
    Published("TabStop", Inherited<TTreeView>(&TTreeView::TabStop));
    Published("OnChange", Inherited<TTreeView>(&TTreeView::OnChange), "TTVChangedEvent");
    Published("OnChanging", Inherited<TTreeView>(&TTreeView::OnChanging), "TTVChangingEvent");
    Published("OnClick", Inherited<TTreeView>(&TTreeView::OnClick), "TNotifyEvent");
    Published("OnCollapsed", Inherited<TTreeView>(&TTreeView::OnCollapsed), "TTVExpandedEvent");
    Published("OnCollapsing", Inherited<TTreeView>(&TTreeView::OnCollapsing), "TTVCollapsingEvent");
    Published("OnDblClick", Inherited<TTreeView>(&TTreeView::OnDblClick), "TNotifyEvent");
    // Shares its type with OnExpanded and OnCollapsed, as all three receive just the sender and
    // the node.
    Published("OnDeletion", Inherited<TTreeView>(&TTreeView::OnDeletion), "TTVExpandedEvent");
    Published("OnDragDrop", Inherited<TTreeView>(&TTreeView::OnDragDrop), "TDragDropEvent");
    Published("OnDragOver", Inherited<TTreeView>(&TTreeView::OnDragOver), "TDragOverEvent");
    Published("OnEndDrag", Inherited<TTreeView>(&TTreeView::OnEndDrag), "TEndDragEvent");
    Published("OnEnter", Inherited<TTreeView>(&TTreeView::OnEnter), "TNotifyEvent");
    Published("OnExit", Inherited<TTreeView>(&TTreeView::OnExit), "TNotifyEvent");
    Published("OnExpanded", Inherited<TTreeView>(&TTreeView::OnExpanded), "TTVExpandedEvent");
    Published("OnExpanding", Inherited<TTreeView>(&TTreeView::OnExpanding), "TTVExpandingEvent");
    Published("OnKeyDown", Inherited<TTreeView>(&TTreeView::OnKeyDown), "TKeyEvent");
    Published("OnKeyPress", Inherited<TTreeView>(&TTreeView::OnKeyPress), "TKeyPressEvent");
    Published("OnKeyUp", Inherited<TTreeView>(&TTreeView::OnKeyUp), "TKeyEvent");
    Published("OnMouseDown", Inherited<TTreeView>(&TTreeView::OnMouseDown), "TMouseEvent");
    Published("OnMouseMove", Inherited<TTreeView>(&TTreeView::OnMouseMove), "TMouseMoveEvent");
    Published("OnMouseUp", Inherited<TTreeView>(&TTreeView::OnMouseUp), "TMouseEvent");
VCL_CLASS_END(TTreeView, TCustomTreeView)

}  // namespace vcl
