// Edge scrolling while the pointer moves near the tree's borders, and the copy modifier that
// the keyboard sets for a drop.
#include <cstdlib>

#include "ramelo.h"

namespace ramelo {

void TDBCommonTreeView::KeyDown(WORD& Key, TShiftState Shift) {
    FCopyModifier = Shift.Contains(ssCtrl);
    TDBBasicTreeView::KeyDown(Key, Shift);
}

void TDBCommonTreeView::KeyUp(WORD& Key, TShiftState Shift) {
    FCopyModifier = false;
    TDBBasicTreeView::KeyUp(Key, Shift);
}

void TDBCommonTreeView::MouseMove(TShiftState Shift, int X, int Y) {
    TComponentGuard Self(this);  // an override of the edge scrolling may do anything
    Compute_TreeMoves(X, Y);
    if (Self) TDBBasicTreeView::MouseMove(Shift, X, Y);
}

void TDBCommonTreeView::Compute_TreeMoves(int X, int Y) {
    if (!AutoScroll) return;
    int Min = 0, Max = 0;
    GetScrollRange(Handle, SB_HORZ, &Min, &Max);
    const int Hbar = Min != Max ? 16 : 0;
    GetScrollRange(Handle, SB_VERT, &Min, &Max);
    const int Vbar = Min != Max ? 16 : 0;
    const int M = std::abs(static_cast<int>(Font->Height) / 2);
    if (Y < M) Perform(WM_VSCROLL, SB_LINEUP, 0);
    if (Y > Height - Vbar - M) Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    if (X < M) Perform(WM_HSCROLL, SB_PAGELEFT, 0);
    if (X > Width - Hbar - M) Perform(WM_HSCROLL, SB_PAGERIGHT, 0);
}

}  // namespace ramelo
