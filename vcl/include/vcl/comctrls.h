// The tree view control: TTreeNode, the node collection TTreeNodes, TCustomTreeView and TTreeView.
//
// How the pieces relate:
// - TTreeNodes owns every node of one tree. Nodes form a tree of sibling lists; each node knows
//   its parent, its first child and both siblings, and the first child's previous sibling link
//   leads to the last child, so adding a last child is O(1). First-level nodes hang under the
//   collection's hidden root, so a node finds its collection at the top of its parent chain.
//   Once an index is asked for, the collection lists the nodes in depth-first order and keeps
//   the list while nodes are only added or removed at the end, so AbsoluteIndex and
//   GetNodeFromIndex are O(1) until the structure changes elsewhere, which drops the list.
// - TCustomTreeView keeps the layout: the flat list of visible rows, rebuilt lazily when a
//   "needs update" flag is set. Every rectangle (expand button, state icon, image, label) comes
//   from one geometry function of a node's row and level; hit testing, painting and input use it.
// - Input (mouse, keys, drag) and painting only ask the layout; node setters only mark it.
//
// Row geometry, in client pixels (X before horizontal scrolling):
//   | indent: Level x Indent | button: Indent | state: 16 | image: 16 | label: text + 2 x 8 |
// The state column is there when StateImages is set and StateIndex > 0, the image column when
// Images is set and 0 <= ImageIndex < Images->Count(). Without ShowRoot the first level has no
// button column. Rows are ItemHeight pixels high.
//
// Events may change the tree: a node that code holds across an event is re-checked afterwards
// (TTreeNodeGuard), and a node being destroyed is marked (Deleting) before anything is told.
#pragma once

#include <map>
#include <vector>

#include "vcl/controls.h"
#include "vcl/imglist.h"

namespace vcl {

class TTreeNode;
class TTreeNodes;
class TCustomTreeView;

enum THitTest : std::uint8_t {
    htAbove,
    htBelow,
    htNowhere,
    htOnItem,
    htOnButton,
    htOnIcon,
    htOnIndent,
    htOnLabel,
    htOnRight,
    htOnStateIcon,
    htToLeft,
    htToRight,
};
using THitTests = TSet<THitTest, std::uint16_t>;

enum TNodeAttachMode : std::uint8_t { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

using TTVChangingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVChangedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;

// A node's text: one pointer to a heap block that holds the length and the characters, none for
// an empty text, so that a node pays 8 bytes for its text instead of a string object's 32.
class TNodeText {
public:
    TNodeText() = default;
    TNodeText(const TNodeText&) = delete;
    TNodeText& operator=(const TNodeText&) = delete;
    ~TNodeText() { delete[] FBlock; }

    std::string_view View() const;
    void Assign(std::string_view Value);
    // The heap block of a text of Length bytes; 0 for an empty one.
    static std::size_t BlockSize(std::size_t Length) { return Length ? sizeof(std::uint32_t) + Length : 0; }

private:
    char* FBlock = nullptr;  // the length as a std::uint32_t, then the characters
};

// One node. Nodes are made by the tree's node factory (TCustomTreeView::CreateNode) and belong
// to the tree's TTreeNodes; Delete (or delete) destroys a node together with its branch.
//
// Destruction: the node is marked (Deleting() true) and its children are destroyed first; then
// the tree moves the selection off it and raises OnDeletion; then the destructors run, the
// derived one first, while the node is still linked into the tree: GetTreeView(), the indexes
// and their setters still work there. While the tree itself is being destroyed its
// ComponentState contains csDestroying and no events are raised.
class TTreeNode : public TPersistent {
    VCL_DECLARE_CLASS(TTreeNode)
    friend class TTreeNodes;
    friend class TCustomTreeView;

public:
    explicit TTreeNode(TTreeNodes* AOwner);
    ~TTreeNode() override;

    TTreeNodes* Owner() const;  // found at the top of the parent chain
    TCustomTreeView* GetTreeView() const;

    TTreeNode* Parent() const { return FParent && !(FParent->FFlags & fRoot) ? FParent : nullptr; }
    int Level() const {  // 0 for a first-level node
        int L = 0;
        for (const TTreeNode* P = Parent(); P; P = P->Parent()) ++L;
        return L;
    }
    int GetLevel() const { return Level(); }
    int Count() const;  // children, counted along the sibling list
    int Index() const;                    // position among its siblings
    int AbsoluteIndex() const;            // position in the whole tree, depth first
    TTreeNode* Item(int Index) const;     // child; EListError outside 0..Count-1
    int IndexOf(const TTreeNode* Child) const;  // -1 when Child is not a child of this node
    bool HasAsParent(const TTreeNode* Ancestor) const;

    TTreeNode* getFirstChild() const { return FFirstChild; }
    TTreeNode* GetLastChild() const { return FFirstChild ? FFirstChild->FPrevSibling : nullptr; }
    TTreeNode* GetNextChild(const TTreeNode* Value) const;  // the sibling after Value, a child of this node
    TTreeNode* GetPrevChild(const TTreeNode* Value) const;
    TTreeNode* getNextSibling() const { return FNextSibling; }
    TTreeNode* getPrevSibling() const {
        return FPrevSibling && FPrevSibling->FNextSibling == this ? FPrevSibling : nullptr;
    }
    TTreeNode* GetNext() const;  // depth first
    TTreeNode* GetPrev() const;
    // Neighbours among the nodes shown (every ancestor expanded).
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;
    bool IsVisible() const;  // every ancestor is expanded

    // The text, without a copy: a view that lasts until the text is next set or the node goes.
    std::string_view Text() const { return FText.View(); }
    void SetText(std::string_view Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int Value);
    int StateIndex() const { return FStateIndex; }  // -1 for a new node: no state image
    void SetStateIndex(int Value);
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }

    // The has-children flag: the node shows an expand button while it is set or the node has
    // children. Adding a child sets it; deleting children leaves it as it is.
    bool HasChildren() const { return FFlags & fHasChildren; }
    void SetHasChildren(bool Value);

    bool Expanded() const { return FFlags & fExpanded; }  // never true without children
    void SetExpanded(bool Value) { Value ? Expand(false) : Collapse(false); }
    // Expansion asks the tree's CanExpand for a collapsed node with children or the flag, and
    // expands it when allowed and it then has children; with Recurse the same runs below.
    void Expand(bool Recurse);
    // Collapse asks CanCollapse for an expanded node. A selection below the node then moves to
    // the node through CanChange; a refusal there cancels the collapse. With Recurse every
    // expanded node below is collapsed too.
    void Collapse(bool Recurse);

    // Setting Selected or Focused to true selects the node (through CanChange); setting it to
    // false on the selected node leaves the tree without a selection (also through CanChange).
    bool Selected() const;
    void SetSelected(bool Value);
    bool Focused() const { return Selected(); }
    void SetFocused(bool Value) { SetSelected(Value); }
    bool DropTarget() const;
    void SetDropTarget(bool Value);

    // The row (TextOnly false) or the label (TextOnly true) in client coordinates; empty when
    // the node is not shown.
    TRect DisplayRect(bool TextOnly) const;
    // Expands the ancestors (through CanExpand) and scrolls the node into view.
    void MakeVisible();

    void Delete();
    void DeleteChildren();
    bool Deleting() const { return FFlags & fDeleting; }

    // Moves the node with its branch; Destination null with naAdd/naAddFirst means the first level.
    void MoveTo(TTreeNode* Destination, TNodeAttachMode Mode);
    // Copies text, image indexes, data and the has-children flag of another node (not its children).
    void Assign(TPersistent* Source) override;

private:
    enum : std::uint8_t { fHasChildren = 1, fExpanded = 2, fDeleting = 4, fLinked = 8, fRoot = 16 };
    void SetFlag(std::uint8_t Flag, bool On) { FFlags = On ? (FFlags | Flag) : (FFlags & ~Flag); }
    // The hidden root of a collection: the parent of its first-level nodes, holding the
    // collection in FData.
    struct TRootOf {
        TTreeNodes* Nodes;
    };
    explicit TTreeNode(TRootOf Root) : FData(Root.Nodes), FFlags(fRoot) {}

    // The parent; for a first-level node, and for a node of a collection that is not linked
    // (yet, or any more), the collection's hidden root, so that the parent chain leads to the
    // owner and a node needs no link of its own to it.
    TTreeNode* FParent = nullptr;
    // Siblings form a list that is circular backwards only: the first one's FPrevSibling is the
    // last one, whose FNextSibling is null, so the last child is at hand without a link of its own.
    TTreeNode* FFirstChild = nullptr;
    TTreeNode* FNextSibling = nullptr;
    TTreeNode* FPrevSibling = nullptr;
    void* FData = nullptr;
    TNodeText FText;
    mutable int FAbsoluteIndex = -1;
    int FRow = -1;  // row in the tree's layout while the layout is valid, -1 when not shown
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    int FStateIndex = -1;
    std::uint8_t FFlags = 0;
};

// A node pointer that becomes null when the node is destroyed: what code holds across a call
// that may change the tree (an event, a hook). Guards are few and short-lived: they sit in one
// list, of every tree, that a destroyed node walks, so taking one does not climb to the tree.
class TTreeNodeGuard {
public:
    explicit TTreeNodeGuard(TTreeNode* Node) : FNode(Node), FNext(FFirst) {
        if (FNext) FNext->FPrev = this;
        VCL_LIST_HEAD_OF_LOCALS(FFirst = this;)
    }
    TTreeNodeGuard(const TTreeNodeGuard&) = delete;
    TTreeNodeGuard& operator=(const TTreeNodeGuard&) = delete;
    ~TTreeNodeGuard() {
        if (FPrev)
            FPrev->FNext = FNext;
        else
            FFirst = FNext;
        if (FNext) FNext->FPrev = FPrev;
    }

    TTreeNode* Node() const { return FNode; }
    explicit operator bool() const { return FNode != nullptr; }
    TTreeNode* operator->() const { return FNode; }

private:
    friend class TTreeNodes;
    static TTreeNodeGuard* FFirst;  // the list's head, defined once in the library
    TTreeNode* FNode;
    TTreeNodeGuard* FNext = nullptr;
    TTreeNodeGuard* FPrev = nullptr;
};

// The nodes of one tree view. Every node it makes comes from the tree's CreateNode.
class TTreeNodes : public TPersistent {
    VCL_DECLARE_CLASS(TTreeNodes)
    friend class TTreeNode;
    friend class TTreeNodeGuard;
    friend class TCustomTreeView;

public:
    explicit TTreeNodes(TCustomTreeView* AOwner);
    ~TTreeNodes() override;

    TCustomTreeView* Owner() const { return FOwner; }
    int Count() const { return FCount; }
    // The node at a depth-first position; EListError outside 0..Count-1.
    TTreeNode* Item(int Index) const;
    TTreeNode* operator[](int Index) const { return Item(Index); }
    TTreeNode* GetNodeFromIndex(int Index) const { return Item(Index); }
    TTreeNode* GetFirstNode() const { return FRoot.FFirstChild; }  // null when empty

    // A new last (Add) or first (AddFirst) sibling of Sibling; Sibling null means the first level.
    TTreeNode* Add(TTreeNode* Sibling, std::string_view S);
    TTreeNode* AddFirst(TTreeNode* Sibling, std::string_view S);
    // A new last or first child of Parent; Parent null means the first level.
    TTreeNode* AddChild(TTreeNode* Parent, std::string_view S);
    TTreeNode* AddChildFirst(TTreeNode* Parent, std::string_view S);
    // A new node just before Sibling; Sibling null adds a last first-level node.
    TTreeNode* Insert(TTreeNode* Sibling, std::string_view S);

    // Deleting a node that is being deleted does nothing. A branch that holds a node being
    // deleted (an OnDeletion handler deleting an ancestor of its node) cannot be deleted
    // before that deletion ends: EInvalidOperation. Clear passes over nodes being deleted.
    void Delete(TTreeNode* Node);
    void Clear();

    // Counted: the tree repaints once, when the last EndUpdate releases the lock.
    void BeginUpdate();
    void EndUpdate();

    // Copies every node of another collection: structure, texts, image indexes, data, flags.
    void Assign(TPersistent* Source) override;

private:
    TTreeNode* AddNode(TTreeNode* Relative, TNodeAttachMode Mode, std::string_view S);
    void Link(TTreeNode* Node, TTreeNode* Relative, TNodeAttachMode Mode);
    void Unlink(TTreeNode* Node);
    // Before a node is destroyed: moves the selection off it, marks it, destroys its children,
    // raises OnDeletion. True when the selection moved.
    bool NodeDestroying(TTreeNode* Node);
    // After the derived destructors: unlinks the node and forgets it everywhere.
    void NodeDestroyed(TTreeNode* Node);
    void ValidateOrder() const;
    // The depth-first list goes as soon as a change makes it stale, and is made again only when
    // an index is next asked for: a tree that nobody asks for indexes keeps none.
    void OrderChanged();

    TCustomTreeView* FOwner;
    TTreeNode FRoot;  // the first-level nodes are its children
    int FCount = 0;
    mutable std::vector<TTreeNode*> FOrder;
    mutable bool FOrderValid = false;
    int FDeletingCount = 0;  // nodes marked as being deleted and not yet destroyed
};

class TCustomTreeView : public TWinControl {
    VCL_DECLARE_CLASS(TCustomTreeView)
    friend class TTreeNode;
    friend class TTreeNodes;

public:
    explicit TCustomTreeView(TComponent* AOwner);
    // Destroys every node (with csDestroying in ComponentState, so no events are raised). A
    // descendant whose nodes use its own members clears Items in its own destructor first;
    // calling Destroying() before that lets the nodes see csDestroying there too.
    ~TCustomTreeView() override;

    TTreeNodes* GetItems() const { return FItems.get(); }
    void SetItems(TTreeNodes* Value);  // copies Value's nodes
    TTreeNode* GetSelected() const { return FSelected; }
    void SetSelected(TTreeNode* Value);  // through CanChange
    TTreeNode* GetDropTarget() const { return FDropTarget; }
    void SetDropTarget(TTreeNode* Value);
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    TCustomImageList* GetStateImages() const { return FStateImages; }
    void SetStateImages(TCustomImageList* Value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    int GetIndent() const { return FIndent; }
    void SetIndent(int Value);
    int GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    bool GetShowLines() const { return FShowLines; }
    void SetShowLines(bool Value);
    bool GetShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool Value);
    bool GetShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    bool GetHideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);

    TProperty<TTreeNodes*, TCustomTreeView, &TCustomTreeView::GetItems, &TCustomTreeView::SetItems> Items{this};
    TProperty<TTreeNode*, TCustomTreeView, &TCustomTreeView::GetSelected, &TCustomTreeView::SetSelected>
        Selected{this};
    TProperty<TTreeNode*, TCustomTreeView, &TCustomTreeView::GetDropTarget, &TCustomTreeView::SetDropTarget>
        DropTarget{this};
    TProperty<TCustomImageList*, TCustomTreeView, &TCustomTreeView::GetImages, &TCustomTreeView::SetImages>
        Images{this};
    TProperty<TCustomImageList*, TCustomTreeView, &TCustomTreeView::GetStateImages,
              &TCustomTreeView::SetStateImages>
        StateImages{this};
    // Labels are never edited in place; the flag is kept for applications that read it.
    TProperty<bool, TCustomTreeView, &TCustomTreeView::GetReadOnly, &TCustomTreeView::SetReadOnly> ReadOnly{this};
    TProperty<int, TCustomTreeView, &TCustomTreeView::GetIndent, &TCustomTreeView::SetIndent> Indent{this};
    TProperty<int, TCustomTreeView, &TCustomTreeView::GetItemHeight, &TCustomTreeView::SetItemHeight>
        ItemHeight{this};
    TProperty<bool, TCustomTreeView, &TCustomTreeView::GetShowLines, &TCustomTreeView::SetShowLines> ShowLines{this};
    TProperty<bool, TCustomTreeView, &TCustomTreeView::GetShowRoot, &TCustomTreeView::SetShowRoot> ShowRoot{this};
    TProperty<bool, TCustomTreeView, &TCustomTreeView::GetShowButtons, &TCustomTreeView::SetShowButtons>
        ShowButtons{this};
    // Without focus the selected node is shown as any other node.
    TProperty<bool, TCustomTreeView, &TCustomTreeView::GetHideSelection, &TCustomTreeView::SetHideSelection>
        HideSelection{this};
    // A right-button press selects the node under the pointer.
    bool RightClickSelect = false;
    // What incremental search has gathered of the typed characters, empty when no search is
    // under way; a navigation key or Escape ends a search.
    const AnsiString& SearchText() const { return FSearchText; }

    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVExpandedEvent OnDeletion;

    // The node on the row at client point (X, Y); null off the rows or outside the client area.
    TTreeNode* GetNodeAt(int X, int Y) const;
    // Which part of the row at client point (X, Y) that is.
    THitTests GetHitTestInfoAt(int X, int Y) const;
    // The first node shown at the top of the client area.
    TTreeNode* GetTopItem() const;
    void SetTopItem(TTreeNode* Value);
    void FullExpand();
    void FullCollapse();
    // Nodes shown when every row is scrolled into view; rows that fit the client area wholly.
    int RowCount() const;
    int VisibleRowCount() const;
    bool IsUpdating() const { return FUpdateCount > 0; }

    TRect GetClientRect() const override;
    bool ScrollBarInfo(int Bar, SCROLLINFO& Info) const override;
    // Both wait while an update is held; the last EndUpdate repaints once.
    void Invalidate() override;
    void Update() override;

protected:
    // Hooks around the native behaviour. CanChange raises OnChanging (a refusal keeps the old
    // selection), CanExpand OnExpanding, CanCollapse OnCollapsing; Change raises OnChange,
    // Expand OnExpanded, Collapse OnCollapsed, Delete OnDeletion.
    virtual bool CanChange(TTreeNode* Node);
    virtual void Change(TTreeNode* Node);
    virtual bool CanExpand(TTreeNode* Node);
    virtual void Expand(TTreeNode* Node);
    virtual bool CanCollapse(TTreeNode* Node);
    virtual void Collapse(TTreeNode* Node);
    virtual void Delete(TTreeNode* Node);
    // The node factory: every node of the tree is made here.
    virtual TTreeNode* CreateNode();

    void CreateWnd() override;
    void DestroyWnd() override;

    // A left press selects the node on its row (through CanChange) before MouseDown runs; on the
    // expand button it toggles the node instead. A double click on the label or image toggles.
    void WMLButtonDown(TWMMouse& Message) override;
    void WMLButtonDblClk(TWMMouse& Message) override;
    // The ordinary right-button processing: with RightClickSelect the node under the pointer
    // is selected; then MouseDown.
    void WMRButtonDown(TWMMouse& Message) override;
    void WMMouseWheel(TMessage& Message) override;
    // Vertical scrolling goes by rows, horizontal scrolling by pixels.
    void WMVScroll(TWMScroll& Message) override;
    void WMHScroll(TWMScroll& Message) override;
    void WMSetFocus(TMessage& Message) override;
    void WMKillFocus(TMessage& Message) override;
    // The native keys (after KeyDown) and incremental search (after KeyPress).
    void DefaultHandler(TMessage& Message) override;
    // While a drag over the tree is accepted, the node under the pointer is the drop target;
    // leaving the tree or dropping clears it.
    void CMDrag(TDragRec& Drag) override;

    void Paint(TCanvas& Canvas) override;
    void Resize() override;
    void FontChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Geometry of a node's row, X in content pixels (before horizontal scrolling).
    struct TNodeGeometry {
        int ButtonLeft;
        int StateLeft;
        int ImageLeft;
        int LabelLeft;
        int LabelRight;
        bool HasButton;
        bool HasState;
        bool HasImage;
    };
    TNodeGeometry Geometry(const TTreeNode* Node) const;
    bool NodeShowsButton(const TTreeNode* Node) const;
    bool NodeShowsImage(const TTreeNode* Node) const;
    bool NodeShowsState(const TTreeNode* Node) const;

    // Layout (comctrls_treelayout.cpp).
    void ValidateLayout() const;
    void RebuildRows() const;
    void MeasureContent() const;
    void FitScrollBars() const;
    void ClampScroll() const;
    int RowOf(const TTreeNode* Node) const;  // -1 when not shown
    TRect NodeRect(const TTreeNode* Node, bool TextOnly) const;
    int RowAtY(int Y) const;                 // a row index, or -1 above, or RowCount() below
    TTreeNode* RowNode(int Row) const;
    int RowTop(int Row) const;               // client Y of a row's top
    void RowsChanged();
    void WidthsChanged();
    // The content width follows the nodes shown: each node coming into view or leaving it is
    // counted here; only a change of every width (indent, images, font) measures every row.
    void CountWidth(int Width, int By) const;
    void WidthShown(const TTreeNode* Node) const;
    void WidthHidden(const TTreeNode* Node) const;
    // The shown descendants of an expanded node come into view (or leave it, before its
    // collapse): their widths are counted, and their rows spliced into a valid row list.
    void BranchShown(TTreeNode* Node);
    void BranchHiding(TTreeNode* Node);
    // The shown descendant after N in the branch of Branch, depth first; null past its end.
    static TTreeNode* NextShownIn(const TTreeNode* Branch, const TTreeNode* N);
    // Counts a shown node and its shown descendants in (or out of) the content width.
    void BranchWidths(const TTreeNode* Node, bool Shown) const;
    void RenumberRows(std::size_t From) const;
    // A destroyed node's row becomes a hole, closed up before the rows are next used, so that
    // deleting the children of a large branch one by one does not rebuild every row each time.
    void RowDestroyed(TTreeNode* Node);
    void CompactRows() const;
    void ScrollToRow(int Row);
    void ScrollToX(int X);
    // Scrolls so that the node's row is wholly in view; false when it already was or is not shown.
    bool ScrollIntoView(const TTreeNode* Node) const;
    static constexpr int LabelPadding = 8;  // on each side of a label's text
    int ClientW() const;
    int ClientH() const;

    // Selection and expansion (comctrls_treeview.cpp).
    bool SelectNode(TTreeNode* Node, bool Ask);
    void ExpandNode(TTreeNode* Node, bool Recurse);
    void CollapseNode(TTreeNode* Node, bool Recurse);
    void ToggleNode(TTreeNode* Node);
    void NodeLooksChanged(const TTreeNode* Node);
    // A node's width before and after a change of its text or image indexes; Old is what
    // NodeSizeChanging returned, -1 when the node was not shown.
    int NodeSizeChanging(const TTreeNode* Node) const;
    void NodeSizeChanged(const TTreeNode* Node, int Old);
    void ChildAdded(TTreeNode* Node);
    void StructureChanged(const TTreeNode* Parent);
    // Moves the selection off a branch about to be destroyed, without asking; true when it moved.
    bool NodeDestroying(TTreeNode* Node);
    void NodeDestroyed(TTreeNode* Node, const TTreeNode* Parent);
    void ImageListChange(TObject* Sender);
    bool IsDestroying() const { return ComponentState().Contains(csDestroying); }

    // Input (comctrls_treeinput.cpp).
    bool NavigateKey(WORD Key);
    void IncrementalSearch(char Byte);

    // Painting (comctrls_treepaint.cpp).
    void PaintRow(TCanvas& Canvas, int Row) const;
    void PaintLines(TCanvas& Canvas, const TTreeNode* Node, int Top, const TNodeGeometry& G) const;

    std::unique_ptr<TTreeNodes> FItems;
    TTreeNode* FSelected = nullptr;
    TTreeNode* FDropTarget = nullptr;
    TCustomImageList* FImages = nullptr;
    TCustomImageList* FStateImages = nullptr;
    TChangeLink FImageLink;
    TChangeLink FStateLink;
    int FIndent = 16;
    int FItemHeight = 16;
    int FUpdateCount = 0;
    bool FReadOnly = false;
    bool FShowLines = true;
    bool FShowRoot = true;
    bool FShowButtons = true;
    bool FHideSelection = true;
    bool FPendingPaint = false;
    AnsiString FSearchText;
    AnsiString FSearchPending;  // the first bytes of a character whose last has not come yet

    // The layout, recomputed on demand.
    mutable std::vector<TTreeNode*> FRows;
    mutable bool FRowsDirty = true;
    mutable std::size_t FRowHoles = 0;  // null entries of FRows, rows of destroyed nodes
    mutable bool FWidthDirty = true;
    mutable bool FScrollToSelection = false;
    mutable int FTopRow = 0;
    mutable int FScrollX = 0;
    // How many nodes shown reach each LabelRight, so that the widest one going leaves the
    // next one at hand; FContentWidth is its greatest key once the layout is valid.
    mutable std::map<int, int> FWidths;
    mutable int FContentWidth = 0;
    mutable bool FVertBar = false;
    mutable bool FHorzBar = false;
};

class TTreeView : public TCustomTreeView {
    VCL_DECLARE_CLASS(TTreeView)
public:
    explicit TTreeView(TComponent* AOwner);
};

}  // namespace vcl
