// Window-system vocabulary of the class library: points and rectangles, message numbers and
// records, key and scroll codes, and the window handle with the few calls made on it.
#pragma once

#include <cstdint>

namespace vcl {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using UINT = unsigned int;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct TPoint {
    int X = 0;
    int Y = 0;
    constexpr bool operator==(const TPoint&) const = default;
};

// Left and Top are inside the rectangle, Right and Bottom just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr TPoint TopLeft() const { return {Left, Top}; }
    constexpr TRect Offset(int DX, int DY) const { return {Left + DX, Top + DY, Right + DX, Bottom + DY}; }
    constexpr bool operator==(const TRect&) const = default;
};

constexpr TPoint Point(int X, int Y) { return {X, Y}; }
constexpr TRect Rect(int Left, int Top, int Right, int Bottom) { return {Left, Top, Right, Bottom}; }
constexpr TRect Bounds(int Left, int Top, int Width, int Height) { return {Left, Top, Left + Width, Top + Height}; }

// A point on the left or top edge is inside; one on the right or bottom edge is outside.
bool PtInRect(const TRect& R, const TPoint& P);
// The common part of A and B; an empty rectangle (all zero) when they do not overlap.
TRect IntersectRect(const TRect& A, const TRect& B);

constexpr WORD LOWORD(std::uintptr_t V) { return static_cast<WORD>(V & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t V) { return static_cast<WORD>((V >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int Low, int High) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<WORD>(High)) << 16) | static_cast<WORD>(Low));
}
constexpr WPARAM MAKEWPARAM(int Low, int High) { return static_cast<WPARAM>(static_cast<std::uint32_t>(MAKELPARAM(Low, High))); }
// The signed client coordinates packed in a mouse message's LParam.
constexpr int GET_X_LPARAM(LPARAM L) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(L))); }
constexpr int GET_Y_LPARAM(LPARAM L) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(L))); }

// Window messages, with their usual numbers.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;

// Messages of the class library itself.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_DRAG = CM_BASE + 47;  // LParam: a TDragRec*; Result: accepted

// Key and button flags of a mouse message's WParam.
constexpr WORD MK_LBUTTON = 0x0001;
constexpr WORD MK_RBUTTON = 0x0002;
constexpr WORD MK_SHIFT = 0x0004;
constexpr WORD MK_CONTROL = 0x0008;
constexpr WORD MK_MBUTTON = 0x0010;

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_MBUTTON = 0x04;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;  // Alt
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;  // Page Up
constexpr WORD VK_NEXT = 0x22;   // Page Down
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;

// Scroll bars and scroll requests (the low word of WM_VSCROLL's and WM_HSCROLL's WParam;
// the high word carries the position of the thumb requests).
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS;

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = SIF_ALL;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
};

// A message as it is sent: number, two parameters, and the handler's result.
struct TMessage {
    UINT Msg = WM_NULL;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// The cracked form of a mouse message: the MK_ flags and the pointer in client coordinates.
struct TWMMouse {
    UINT Msg = WM_NULL;
    WORD Keys = 0;
    SHORT XPos = 0;
    SHORT YPos = 0;
    LRESULT Result = 0;

    static TWMMouse From(const TMessage& M) {
        return {M.Msg, static_cast<WORD>(M.WParam), static_cast<SHORT>(GET_X_LPARAM(M.LParam)),
                static_cast<SHORT>(GET_Y_LPARAM(M.LParam)), 0};
    }
};
using TWMLButtonDown = TWMMouse;
using TWMLButtonUp = TWMMouse;
using TWMLButtonDblClk = TWMMouse;
using TWMRButtonDown = TWMMouse;
using TWMRButtonUp = TWMMouse;
using TWMMouseMove = TWMMouse;

// WM_KEYDOWN, WM_KEYUP (CharCode is the virtual key) and WM_CHAR (CharCode is the character).
struct TWMKey {
    UINT Msg = WM_NULL;
    WORD CharCode = 0;
    std::int32_t KeyData = 0;
    LRESULT Result = 0;

    static TWMKey From(const TMessage& M) {
        return {M.Msg, static_cast<WORD>(M.WParam), static_cast<std::int32_t>(M.LParam), 0};
    }
};
using TWMKeyDown = TWMKey;
using TWMKeyUp = TWMKey;
using TWMChar = TWMKey;

// WM_VSCROLL and WM_HSCROLL: the SB_ request and, for the thumb requests, the position.
struct TWMScroll {
    UINT Msg = WM_NULL;
    SHORT ScrollCode = 0;
    SHORT Pos = 0;
    LRESULT Result = 0;

    static TWMScroll From(const TMessage& M) {
        return {M.Msg, static_cast<SHORT>(LOWORD(M.WParam)), static_cast<SHORT>(HIWORD(M.WParam)), 0};
    }
};

// WM_CONTEXTMENU: the pointer in screen coordinates.
struct TWMContextMenu {
    UINT Msg = WM_NULL;
    SHORT XPos = 0;
    SHORT YPos = 0;
    LRESULT Result = 0;

    static TWMContextMenu From(const TMessage& M) {
        return {M.Msg, static_cast<SHORT>(GET_X_LPARAM(M.LParam)), static_cast<SHORT>(GET_Y_LPARAM(M.LParam)), 0};
    }
};

// What a window handle stands for: the window of one control, through which the window
// system's calls below reach that control.
class TWindow {
public:
    TWindow() = default;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    virtual ~TWindow();

    virtual LRESULT Send(UINT Msg, WPARAM WParam, LPARAM LParam) = 0;
    // Fills Info for SB_HORZ or SB_VERT; false when the window has no such bar.
    virtual bool ScrollInfo(int Bar, SCROLLINFO& Info) = 0;
};
using HWND = TWindow*;

// The range of a scroll bar; the minimum equals the maximum when there is nothing to scroll.
// FALSE (and both 0) for a null handle or an unknown bar.
BOOL GetScrollRange(HWND Wnd, int Bar, int* MinPos, int* MaxPos);
BOOL GetScrollInfo(HWND Wnd, int Bar, SCROLLINFO* Info);
int GetScrollPos(HWND Wnd, int Bar);
// Sends a message to the window's control at once and returns the handler's result.
LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// The keyboard state: which keys are down, as the host last reported them. GetKeyState is
// negative (high bit set) while the key is down.
SHORT GetKeyState(int VirtKey);
void SetKeyState(int VirtKey, bool Down);

}  // namespace vcl
