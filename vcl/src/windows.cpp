// Rectangle functions, the calls made on window handles, and the keyboard state.
#include "vcl/windows.h"

#include <algorithm>
#include <array>

namespace vcl {

// The right and bottom edges lie outside, so rectangles sharing an edge never both contain a
// point: with Left 0 and Right 10, X 9 is inside and X 10 is not.
bool PtInRect(const TRect& R, const TPoint& P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

TRect IntersectRect(const TRect& A, const TRect& B) {
    const TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                  std::min(A.Bottom, B.Bottom)};
    // Spans 0..10 and 20..30 would give Left 20 and Right 10; an empty result becomes a default
    // TRect instead.
    return R.IsEmpty() ? TRect{} : R;
}

TWindow::~TWindow() = default;

BOOL GetScrollInfo(HWND Wnd, int Bar, SCROLLINFO* Info) {
    if (!Wnd || !Info || (Bar != SB_HORZ && Bar != SB_VERT)) return 0;
    SCROLLINFO S;
    // The window fills a local copy, so a failure leaves Info untouched, and on success members
    // outside fMask keep the caller's values.
    if (!Wnd->ScrollInfo(Bar, S)) return 0;
    const UINT Mask = Info->fMask;
    if (Mask & SIF_RANGE) Info->nMin = S.nMin, Info->nMax = S.nMax;
    if (Mask & SIF_PAGE) Info->nPage = S.nPage;
    if (Mask & SIF_POS) Info->nPos = S.nPos;
    return 1;
}

BOOL GetScrollRange(HWND Wnd, int Bar, int* MinPos, int* MaxPos) {
    SCROLLINFO S;
    S.fMask = SIF_RANGE;
    const BOOL Ok = GetScrollInfo(Wnd, Bar, &S);
    // Either pointer may be null; on failure the limits are set to 0.
    if (MinPos) *MinPos = Ok ? S.nMin : 0;
    if (MaxPos) *MaxPos = Ok ? S.nMax : 0;
    return Ok;
}

int GetScrollPos(HWND Wnd, int Bar) {
    SCROLLINFO S;
    S.fMask = SIF_POS;
    // A failure also gives 0, indistinguishable from a real position 0.
    return GetScrollInfo(Wnd, Bar, &S) ? S.nPos : 0;
}

LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    return Wnd ? Wnd->Send(Msg, WParam, LParam) : 0;
}

namespace {
std::array<bool, 256>& KeyStates() {
    static std::array<bool, 256> States{};
    return States;
}
}  // namespace

SHORT GetKeyState(int VirtKey) {
    if (VirtKey < 0 || VirtKey > 255) return 0;
    // A key that is down gives a negative result, so callers can test for < 0.
    return KeyStates()[static_cast<std::size_t>(VirtKey)] ? static_cast<SHORT>(-32768) : SHORT{0};
}

void SetKeyState(int VirtKey, bool Down) {
    if (VirtKey >= 0 && VirtKey <= 255) KeyStates()[static_cast<std::size_t>(VirtKey)] = Down;
}

}  // namespace vcl
