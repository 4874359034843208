// The tree view's layout: the flat list of visible rows, the geometry of a row, hit testing,
// scroll ranges and scrolling.
#include <algorithm>

#include "vcl/comctrls.h"

namespace vcl {

// Keeps a flat list of the nodes in expanded branches, FRows, with each listed node's FRow as its
// index, and derives hit tests, scroll bars and scroll limits from it. Changes to the tree splice
// the list, leave null holes in it or mark it dirty; FWidths counts the right edges of shown
// labels, so its greatest key is the content width. ValidateLayout settles this on demand, in a
// fixed order: rows, widths, bars, scroll position. Queries call it first, while small helpers
// such as RowNode, RowTop and ClientW rely on the caller having done so.
bool TCustomTreeView::NodeShowsButton(const TTreeNode* Node) const {
    return Node->getFirstChild() || Node->HasChildren();
}

bool TCustomTreeView::NodeShowsState(const TTreeNode* Node) const {
    return FStateImages && Node->StateIndex() > 0;
}

bool TCustomTreeView::NodeShowsImage(const TTreeNode* Node) const {
    return FImages && Node->ImageIndex() >= 0 && Node->ImageIndex() < FImages->Count();
}

// Columns run left to right in content coordinates, before scrolling. With FIndent 20, a level-1
// node has its button at 20 and its state column at 40 with ShowRoot, or at 0 and 20 without.
TCustomTreeView::TNodeGeometry TCustomTreeView::Geometry(const TTreeNode* Node) const {
    const int Level = Node->Level();
    TNodeGeometry G;
    // Without ShowRoot the first level's button column lies left of the client area.
    G.ButtonLeft = (Level - (FShowRoot ? 0 : 1)) * FIndent;
    G.StateLeft = G.ButtonLeft + FIndent;
    G.HasState = NodeShowsState(Node);
    G.ImageLeft = G.StateLeft + (G.HasState ? TSmallImage::Size : 0);
    G.HasImage = NodeShowsImage(Node);
    G.LabelLeft = G.ImageLeft + (G.HasImage ? TSmallImage::Size : 0);
    G.LabelRight = G.LabelLeft + TextWidthOf(Node->Text()) + 2 * LabelPadding;
    G.HasButton = FShowButtons && (FShowRoot || Level > 0) && NodeShowsButton(Node);
    return G;
}

// The width counts stay as they are, so a caller that changes what is shown counts that
// separately, as BranchShown and BranchHiding do.
void TCustomTreeView::RowsChanged() {
    // Forget the rows at once, so that no row ever refers to a node destroyed meanwhile.
    for (TTreeNode* N : FRows)
        if (N) N->FRow = -1;
    FRows.clear();
    FRowHoles = 0;
    FRowsDirty = true;
    Invalidate();
}

void TCustomTreeView::WidthsChanged() {
    FWidthDirty = true;
    Invalidate();
}

void TCustomTreeView::RebuildRows() const {
    FRows.clear();
    for (TTreeNode* N = FItems->GetFirstNode(); N; N = N->GetNextVisible()) {
        N->FRow = static_cast<int>(FRows.size());
        FRows.push_back(N);
    }
    FRowHoles = 0;
    FRowsDirty = false;
}

// Needs a node that has a row. Leaving a hole keeps the other rows' numbers right and puts off
// shifting them until CompactRows, once for many deletions.
void TCustomTreeView::RowDestroyed(TTreeNode* Node) {
    FRows[static_cast<std::size_t>(Node->FRow)] = nullptr;
    Node->FRow = -1;
    ++FRowHoles;
    Invalidate();
}

void TCustomTreeView::CompactRows() const {
    if (FRowHoles == 0) return;
    // For A, null, C, null, E the first hole is 1: the list becomes A, C, E and only C and E are
    // renumbered, to 1 and 2.
    const auto First = std::find(FRows.begin(), FRows.end(), nullptr);
    const auto From = static_cast<std::size_t>(First - FRows.begin());
    FRows.erase(std::remove(First, FRows.end(), nullptr), FRows.end());
    FRowHoles = 0;
    RenumberRows(From);
}

void TCustomTreeView::RenumberRows(std::size_t From) const {
    for (std::size_t I = From; I < FRows.size(); ++I) FRows[I]->FRow = static_cast<int>(I);
}

void TCustomTreeView::MeasureContent() const {
    FWidths.clear();
    // Cleared before counting, because CountWidth ignores calls while the flag is set. The rows
    // must hold no holes here.
    FWidthDirty = false;
    for (const TTreeNode* N : FRows) WidthShown(N);
}

// Entries that fall to zero are erased, or the greatest key would outlive the last label that
// wide. With two labels ending at 120, the key goes only when both are hidden.
void TCustomTreeView::CountWidth(int Width, int By) const {
    if (FWidthDirty) return;
    const auto It = FWidths.try_emplace(Width, 0).first;
    It->second += By;
    if (It->second < 0)
        FWidthDirty = true;  // a width never counted: measure again rather than trust the counts
    else if (It->second == 0)
        FWidths.erase(It);
}

void TCustomTreeView::WidthShown(const TTreeNode* Node) const { CountWidth(Geometry(Node).LabelRight, 1); }
// Must run before the text, image or level changes, so that Geometry yields the width that was
// counted.
void TCustomTreeView::WidthHidden(const TTreeNode* Node) const { CountWidth(Geometry(Node).LabelRight, -1); }

// A depth-first step that enters only expanded nodes and does not leave Branch. A collapsed Branch
// yields null at once, so BranchShown must run after expanding and BranchHiding before collapsing.
TTreeNode* TCustomTreeView::NextShownIn(const TTreeNode* Branch, const TTreeNode* N) {
    if (N->Expanded() && N->getFirstChild()) return N->getFirstChild();
    for (; N != Branch; N = N->Parent())
        if (N->getNextSibling()) return N->getNextSibling();
    return nullptr;
}

void TCustomTreeView::BranchShown(TTreeNode* Node) {
    CompactRows();
    // A node at row 3 showing two more puts them at 4 and 5 and renumbers from 6. If the list is
    // dirty or the node has no row, widths are still counted but the rows are left to a rebuild.
    const bool Splice = !FRowsDirty && Node->FRow >= 0;
    const std::size_t At = Splice ? static_cast<std::size_t>(Node->FRow) + 1 : 0;
    std::vector<TTreeNode*> Shown;
    // One pass over the branch: a node's row is known as it is met.
    for (TTreeNode* N = NextShownIn(Node, Node); N; N = NextShownIn(Node, N)) {
        WidthShown(N);
        if (!Splice) continue;
        N->FRow = static_cast<int>(At + Shown.size());
        Shown.push_back(N);
    }
    if (!Splice) return RowsChanged();
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(At), Shown.begin(), Shown.end());
    RenumberRows(At + Shown.size());
    Invalidate();
}

void TCustomTreeView::BranchHiding(TTreeNode* Node) {
    CompactRows();
    const bool Splice = !FRowsDirty && Node->FRow >= 0;
    std::size_t Hidden = 0;
    for (TTreeNode* N = NextShownIn(Node, Node); N; N = NextShownIn(Node, N)) {
        WidthHidden(N);
        N->FRow = -1;
        ++Hidden;
    }
    if (!Splice) return RowsChanged();
    // Depth-first order puts the hidden rows in one block right after Node.
    const auto At = static_cast<std::size_t>(Node->FRow) + 1;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(At), FRows.begin() + static_cast<std::ptrdiff_t>(At + Hidden));
    RenumberRows(At);
    Invalidate();
}

void TCustomTreeView::FitScrollBars() const {
    const int Rows = static_cast<int>(FRows.size());
    bool V = false, H = false;
    // A bar takes space from the other direction, which may call for the other bar: settle.
    for (int Pass = 0; Pass < 3; ++Pass) {
        // Say bars are 16 thick, the width is 100 and the content 95: the first pass asks only for
        // a vertical bar, the second finds 84 left and adds the horizontal one.
        const int W = GetWidth() - (V ? ScrollBarSize : 0), Ht = GetHeight() - (H ? ScrollBarSize : 0);
        V = Rows > std::max(Ht / FItemHeight, 1) && Ht > 0;
        H = FContentWidth > W && W > 0;
    }
    FVertBar = V;
    FHorzBar = H;
}

int TCustomTreeView::ClientW() const { return std::max(GetWidth() - (FVertBar ? ScrollBarSize : 0), 0); }
int TCustomTreeView::ClientH() const { return std::max(GetHeight() - (FHorzBar ? ScrollBarSize : 0), 0); }

void TCustomTreeView::ClampScroll() const {
    const int Rows = static_cast<int>(FRows.size());
    // With 10 rows and 4 fitting, the top row stays within 0 to 6. At least one row counts as
    // fitting, however low the control.
    FTopRow = std::clamp(FTopRow, 0, std::max(Rows - std::max(ClientH() / FItemHeight, 1), 0));
    FScrollX = std::clamp(FScrollX, 0, std::max(FContentWidth - ClientW(), 0));
}

void TCustomTreeView::ValidateLayout() const {
    if (FRowsDirty)
        RebuildRows();
    else
        CompactRows();
    if (FWidthDirty) MeasureContent();
    FContentWidth = FWidths.empty() ? 0 : FWidths.rbegin()->first;
    FitScrollBars();
    ClampScroll();
    if (FScrollToSelection) {
        // Cleared first, since ScrollIntoView calls back into this method and would recurse
        // without end.
        FScrollToSelection = false;
        if (FSelected && ScrollIntoView(FSelected)) const_cast<TCustomTreeView*>(this)->Invalidate();
    }
}

// Scrolls no further than needed: with 4 rows fitting, row 9 below the view makes 6 the top row.
// Returns whether the top row moved; repainting is left to the caller.
bool TCustomTreeView::ScrollIntoView(const TTreeNode* Node) const {
    // Widths decide the horizontal bar, and so how many rows fit: the whole layout must be valid.
    ValidateLayout();
    const int Row = Node->FRow;
    if (Row < 0) return false;
    const int Full = std::max(ClientH() / FItemHeight, 1);
    const int Old = FTopRow;
    if (Row < FTopRow)
        FTopRow = Row;
    else if (Row >= FTopRow + Full)
        FTopRow = Row - Full + 1;
    return FTopRow != Old;
}

int TCustomTreeView::RowOf(const TTreeNode* Node) const {
    ValidateLayout();
    return Node ? Node->FRow : -1;
}

TTreeNode* TCustomTreeView::RowNode(int Row) const {
    return Row >= 0 && Row < static_cast<int>(FRows.size()) ? FRows[static_cast<std::size_t>(Row)] : nullptr;
}

int TCustomTreeView::RowTop(int Row) const { return (Row - FTopRow) * FItemHeight; }

int TCustomTreeView::RowAtY(int Y) const {
    if (Y < 0) return -1;
    // Capped at the row count, one past the last row, for which RowNode returns null.
    return std::min(FTopRow + Y / FItemHeight, static_cast<int>(FRows.size()));
}

TRect TCustomTreeView::NodeRect(const TTreeNode* Node, bool TextOnly) const {
    const int Row = RowOf(Node);
    if (Row < 0) return {};
    const int Top = RowTop(Row);
    if (!TextOnly) return {0, Top, ClientW(), Top + FItemHeight};
    const TNodeGeometry G = Geometry(Node);
    return {G.LabelLeft - FScrollX, Top, G.LabelRight - FScrollX, Top + FItemHeight};
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
    ValidateLayout();
    if (!PtInRect({0, 0, ClientW(), ClientH()}, {X, Y})) return nullptr;
    return RowNode(RowAtY(Y));
}

THitTests TCustomTreeView::GetHitTestInfoAt(int X, int Y) const {
    ValidateLayout();
    THitTests R;
    if (X < 0) R << htToLeft;
    if (X >= ClientW()) R << htToRight;
    if (Y < 0) R << htAbove;
    if (Y >= ClientH()) R << htBelow;
    if (!R.Empty()) return R;
    const TTreeNode* N = RowNode(RowAtY(Y));
    if (!N) return {htNowhere};
    const TNodeGeometry G = Geometry(N);
    // Adding the scroll offset gives the content coordinate that Geometry's edges use.
    const int CX = X + FScrollX;
    if (CX < G.ButtonLeft)
        R << htOnIndent;
    else if (CX < G.StateLeft)
        R << (G.HasButton ? htOnButton : htOnIndent);
    else if (CX < G.ImageLeft)
        R << htOnStateIcon << htOnItem;
    else if (CX < G.LabelLeft)
        R << htOnIcon << htOnItem;
    else if (CX < G.LabelRight)
        R << htOnLabel << htOnItem;
    else
        R << htOnRight;
    return R;
}

TTreeNode* TCustomTreeView::GetTopItem() const {
    ValidateLayout();
    return RowNode(FTopRow);
}

void TCustomTreeView::SetTopItem(TTreeNode* Value) {
    const int Row = RowOf(Value);
    if (Row >= 0) ScrollToRow(Row);
}

int TCustomTreeView::RowCount() const {
    ValidateLayout();
    return static_cast<int>(FRows.size());
}

int TCustomTreeView::VisibleRowCount() const {
    ValidateLayout();
    return ClientH() / FItemHeight;
}

TRect TCustomTreeView::GetClientRect() const {
    ValidateLayout();
    return {0, 0, ClientW(), ClientH()};
}

bool TCustomTreeView::ScrollBarInfo(int Bar, SCROLLINFO& Info) const {
    ValidateLayout();
    if (Bar == SB_VERT && FVertBar) {
        Info.nMin = 0;
        // The range is inclusive: 10 rows with a page of 4 let the thumb reach 9 - 4 + 1 = 6, the
        // same limit as in ClampScroll.
        Info.nMax = static_cast<int>(FRows.size()) - 1;
        Info.nPage = static_cast<UINT>(std::max(ClientH() / FItemHeight, 1));
        Info.nPos = FTopRow;
        return true;
    }
    if (Bar == SB_HORZ && FHorzBar) {
        Info.nMin = 0;
        Info.nMax = FContentWidth - 1;
        Info.nPage = static_cast<UINT>(ClientW());
        Info.nPos = FScrollX;
        return true;
    }
    return false;
}

void TCustomTreeView::ScrollToRow(int Row) {
    ValidateLayout();
    const int Old = FTopRow;
    // A row out of range may be passed, since ClampScroll brings it in; WMVScroll passes RowCount
    // to reach the end.
    FTopRow = Row;
    ClampScroll();
    if (FTopRow != Old) Invalidate();
}

void TCustomTreeView::ScrollToX(int X) {
    ValidateLayout();
    const int Old = FScrollX;
    FScrollX = X;
    ClampScroll();
    if (FScrollX != Old) Invalidate();
}

// No dirty flag is needed, as ValidateLayout refits the bars and clamps on each call.
void TCustomTreeView::Resize() {
    TWinControl::Resize();
    Invalidate();
}

void TCustomTreeView::FontChanged() { WidthsChanged(); }

}  // namespace vcl
