// TWinControl: child controls and their alignment, the window's lifetime, focus, key messages
// and scroll bars; TGraphicControl and TCustomControl.
#include <algorithm>

#include "vcl/controls.h"
#include "vcl/forms.h"

namespace vcl {

namespace {
// Manages the children of windowed controls and turns window messages into calls. Windows are made
// on demand, a parent's before its children's, and taken down children first. Messages enter
// through TControlWindow, pass Perform and WndProc, and end in event handlers or the default
// handler. Alignment hands out the client area in a fixed order, and scroll bars reduce that area.
// This pointer is the one focus shared by all controls; it doesn't own its target, so
// RemoveControl and the destructor must clear it.
TWinControl* GFocused = nullptr;
}  // namespace

TWinControl* FocusedControl() { return GFocused; }

// The window of a control: the window system's calls on a handle reach the control here.
class TWinControl::TControlWindow : public TWindow {
public:
    // The plain pointer is enough because the control owns this window through FHandle.
    explicit TControlWindow(TWinControl* Control) : FControl(Control) {}
    LRESULT Send(UINT Msg, WPARAM WParam, LPARAM LParam) override { return FControl->Perform(Msg, WParam, LParam); }
    bool ScrollInfo(int Bar, SCROLLINFO& Info) override { return FControl->ScrollBarInfo(Bar, Info); }

private:
    TWinControl* FControl;
};

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Comes first, so that RemoveControl, which runs as each child leaves, skips the realignment
    // and the repaint.
    Destroying();
    while (!FControls.empty()) delete FControls.back();  // each one leaves the list itself
    if (GFocused == this) GFocused = nullptr;
    if (FHandle) DestroyHandle();
}

TControl* TWinControl::Controls(int Index) const {
    if (Index < 0 || Index >= ControlCount()) throw EListError(Format("List index out of bounds (%d)", Index));
    return FControls[static_cast<std::size_t>(Index)];
}

// The walk starts at the parent, so a control doesn't contain itself; null gives false.
bool TWinControl::ContainsControl(const TControl* Control) const {
    for (const TControl* P = Control ? Control->GetParent() : nullptr; P; P = P->GetParent())
        if (P == this) return true;
    return false;
}

TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllLevels) const {
    // Backwards, because PaintControls draws from first to last and a later control lies on top.
    for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
        TControl* C = *It;
        if (!C->GetVisible() || (!C->GetEnabled() && !AllowDisabled) || !PtInRect(C->BoundsRect(), Pos)) continue;
        if (AllLevels)
            if (auto* W = dynamic_cast<TWinControl*>(C)) {
                const TPoint O = W->ClientOffset();
                // Converts to the child's client coordinates: with the child at (20, 10) and a
                // client offset of (1, 1), the point (50, 40) becomes (29, 29).
                const TPoint Inner{Pos.X - C->GetLeft() - O.X, Pos.Y - C->GetTop() - O.Y};
                // A point on the child's frame or scroll bar is outside its client area and yields
                // the child itself, as does a spot where it has no match deeper down.
                if (PtInRect(W->GetClientRect(), Inner))
                    if (TControl* Deeper = W->ControlAtPos(Inner, AllowDisabled, true)) return Deeper;
            }
        return C;
    }
    return nullptr;
}

// The list and FParent are set before a window is made, since HandleNeeded looks at the parent.
// Without a window here the child's is left for CreateHandle. The control must have left its
// former parent already; nothing here takes it off another list.
void TWinControl::InsertControl(TControl* Control) {
    FControls.push_back(Control);
    Control->FParent = this;
    if (FHandle)
        if (auto* W = dynamic_cast<TWinControl*>(Control)) W->HandleNeeded();
    if (Control->GetAlign() != alNone) Realign();
    Control->Invalidate();
}

void TWinControl::RemoveControl(TControl* Control) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
    auto* W = dynamic_cast<TWinControl*>(Control);
    // The focus may lie on the control or deep inside it. It is dropped without a message, so no
    // exit event fires.
    if (GFocused && (GFocused == Control || (W && W->ContainsControl(GFocused)))) GFocused = nullptr;
    // The form keeps its own pointer to the active control, which would otherwise still point into
    // the removed branch.
    if (TCustomForm* F = GetParentForm(this))
        if (F->FActiveControl && (F->FActiveControl == Control || (W && W->ContainsControl(F->FActiveControl))))
            F->FActiveControl = nullptr;
    Control->FParent = nullptr;
    // While this control is being destroyed, laying out and repainting what remains would be
    // wasted.
    if (ComponentState().Contains(csDestroying)) return;
    if (Control->GetAlign() != alNone) Realign();
    Invalidate();
}

HWND TWinControl::GetHandle() {
    HandleNeeded();
    return FHandle.get();
}

void TWinControl::HandleNeeded() {
    // FCreating stops a second creation when CreateWnd itself asks for the handle.
    if (FHandle || FCreating) return;
    if (GetParent() && !GetParent()->HandleAllocated()) {
        GetParent()->HandleNeeded();  // makes the windows of its controls, this one's too
        // The parent's CreateHandle makes windows for its children as well, so this control may
        // have one already.
        if (FHandle) return;
    }
    CreateHandle();
}

void TWinControl::CreateHandle() {
    FCreating = true;
    try {
        CreateWnd();
    } catch (...) {
        // Reset on failure too, or later calls to HandleNeeded would return without a window.
        FCreating = false;
        throw;
    }
    FCreating = false;
    // By index with the size read each time, since making a child's window may change the list. It
    // follows CreateWnd because a child checks that its parent has a window.
    for (std::size_t I = 0; I < FControls.size(); ++I)
        if (auto* W = dynamic_cast<TWinControl*>(FControls[I])) W->HandleNeeded();
    Invalidate();
}

// Child windows go before their parent's, and children without one are skipped.
void TWinControl::DestroyHandle() {
    for (TControl* C : FControls)
        if (auto* W = dynamic_cast<TWinControl*>(C); W && W->FHandle) W->DestroyHandle();
    DestroyWnd();
}

void TWinControl::CreateWnd() {
    if (!FHandle) FHandle = std::make_unique<TControlWindow>(this);
}

void TWinControl::DestroyWnd() { FHandle.reset(); }

void TWinControl::RecreateWnd() {
    // With no window there is nothing to renew; the next HandleNeeded makes one anyway.
    if (!FHandle) return;
    DestroyHandle();
    CreateHandle();
}

bool TWinControl::Focused() const { return GFocused == this; }

// A hidden or disabled ancestor rules out the focus as well.
bool TWinControl::CanFocus() const {
    for (const TControl* C = this; C; C = C->GetParent())
        if (!C->GetVisible() || !C->GetEnabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (GFocused == this) return;
    TWinControl* Old = GFocused;
    // Changed before the messages go out, so handlers that call FocusedControl see the new owner.
    GFocused = this;
    if (TCustomForm* F = GetParentForm(this); F && F != this) F->FActiveControl = this;
    TControlGuard Self(this);
    if (Old) Old->Perform(WM_KILLFOCUS, reinterpret_cast<WPARAM>(this), 0);
    // The exit handler may have destroyed this control or moved the focus on, and the enter
    // message is then dropped. The message's first parameter names the control on the other side.
    if (Self && GFocused == this) Perform(WM_SETFOCUS, reinterpret_cast<WPARAM>(Old), 0);
}

void TWinControl::EnableAlign() {
    // Locks nest: with FAlignLock at 2 the first call just lowers it to 1 and the second realigns.
    // A call without a lock does nothing.
    if (FAlignLock > 0 && --FAlignLock == 0) Realign();
}

void TWinControl::Realign() {
    // Moving a child can lead back here through AlignChanged, and FAligning ends that recursion.
    if (FAlignLock > 0 || FAligning) return;
    FAligning = true;
    try {
        TRect R = GetClientRect();
        AlignControls(nullptr, R);
    } catch (...) {
        // Without the reset on an exception, alignment would stay switched off.
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::AlignChanged(TControl*) { Realign(); }

void TWinControl::AlignControls(TControl*, TRect& Rect) {
    // The order settles who gets the corners: top and bottom take the full width, the sides the
    // height left over, the client the rest. In a 100 by 50 area, a top control 10 high and a left
    // one 20 wide leave (20, 10) to (100, 50).
    for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) {
        // Iterate over a copy: a control's resize handler may add or remove controls.
        const std::vector<TControl*> Children = FControls;
        for (TControl* C : Children) {
            // The parent is checked because a handler may have taken the control out after the
            // copy was made.
            if (C->GetAlign() != A || !C->GetVisible() || C->GetParent() != this) continue;
            const int W = std::max(Rect.Width(), 0), H = std::max(Rect.Height(), 0);
            switch (A) {
                case alTop:
                    C->SetBounds(Rect.Left, Rect.Top, W, C->GetHeight());
                    // The height is read again after SetBounds, so a control that settles on
                    // another height takes up just that. The minimum keeps the rectangle from
                    // turning inside out.
                    Rect.Top = std::min(Rect.Top + C->GetHeight(), Rect.Bottom);
                    break;
                case alBottom:
                    C->SetBounds(Rect.Left, Rect.Bottom - C->GetHeight(), W, C->GetHeight());
                    Rect.Bottom = std::max(Rect.Bottom - C->GetHeight(), Rect.Top);
                    break;
                case alLeft:
                    C->SetBounds(Rect.Left, Rect.Top, C->GetWidth(), H);
                    Rect.Left = std::min(Rect.Left + C->GetWidth(), Rect.Right);
                    break;
                case alRight:
                    C->SetBounds(Rect.Right - C->GetWidth(), Rect.Top, C->GetWidth(), H);
                    Rect.Right = std::max(Rect.Right - C->GetWidth(), Rect.Left);
                    break;
                // The rectangle isn't reduced here, so several client controls lie over one
                // another.
                default: C->SetBounds(Rect.Left, Rect.Top, W, H); break;
            }
        }
    }
}

void TWinControl::Resize() {
    // Children are laid out before the inherited part runs.
    Realign();
    TControl::Resize();
}

void TWinControl::Invalidate() {
    // Without a window there is nothing on screen to refresh.
    if (!ComponentState().Contains(csDestroying) && FHandle) WindowHost().Invalidate(this);
}

void TWinControl::WndProc(TMessage& Message) {
    // Handlers work on a typed copy of the message, so the result has to be carried back into the
    // original.
    auto Key = [&](void (TWinControl::*Handler)(TWMKey&)) {
        TWMKey K = TWMKey::From(Message);
        (this->*Handler)(K);
        Message.Result = K.Result;
    };
    auto Scroll = [&](void (TWinControl::*Handler)(TWMScroll&)) {
        TWMScroll S = TWMScroll::From(Message);
        (this->*Handler)(S);
        Message.Result = S.Result;
    };
    switch (Message.Msg) {
        case WM_KEYDOWN: return Key(&TWinControl::WMKeyDown);
        case WM_KEYUP: return Key(&TWinControl::WMKeyUp);
        case WM_CHAR: return Key(&TWinControl::WMChar);
        case WM_VSCROLL: return Scroll(&TWinControl::WMVScroll);
        case WM_HSCROLL: return Scroll(&TWinControl::WMHScroll);
        case WM_SETFOCUS: return WMSetFocus(Message);
        case WM_KILLFOCUS: return WMKillFocus(Message);
        default: TControl::WndProc(Message);
    }
}

void TWinControl::WMKeyDown(TWMKey& Message) { DoKeyMessage(Message, &TWinControl::KeyDown); }

void TWinControl::WMKeyUp(TWMKey& Message) { DoKeyMessage(Message, &TWinControl::KeyUp); }

// The handler gets Key by reference: setting it to 0 swallows the key, and another value is what
// the default handler then sees. csNoStdEvents skips the event but not the default handling.
void TWinControl::DoKeyMessage(TWMKey& Message, void (TWinControl::*Handler)(WORD&, TShiftState)) {
    WORD Key = Message.CharCode;
    TControlGuard Self(this);  // the handler may destroy the control
    if (!ControlStyle.Contains(csNoStdEvents)) (this->*Handler)(Key, KeyboardStateToShiftState());
    // Self is tested before DefaultHandler, which would otherwise run on a destroyed control.
    if (Key == 0 || !Self) return;
    TMessage M{Message.Msg, Key, Message.KeyData, 0};
    DefaultHandler(M);
    Message.Result = M.Result;
}

void TWinControl::WMChar(TWMKey& Message) {
    char Key = static_cast<char>(Message.CharCode);
    TControlGuard Self(this);  // the handler may destroy the control
    if (!ControlStyle.Contains(csNoStdEvents)) KeyPress(Key);
    if (Key == 0 || !Self) return;
    // Through unsigned char, so that a character such as 0xE9 is passed on as 233 and not
    // sign-extended into a huge number.
    TMessage M{Message.Msg, static_cast<WPARAM>(static_cast<unsigned char>(Key)), Message.KeyData, 0};
    DefaultHandler(M);
    Message.Result = M.Result;
}

void TWinControl::WMVScroll(TWMScroll& Message) {
    // Code and position are packed into one parameter again, the form in which DefaultHandler
    // expects the raw message.
    TMessage M{Message.Msg, MAKEWPARAM(Message.ScrollCode, Message.Pos), 0, 0};
    DefaultHandler(M);
    Message.Result = M.Result;
}

void TWinControl::WMHScroll(TWMScroll& Message) {
    TMessage M{Message.Msg, MAKEWPARAM(Message.ScrollCode, Message.Pos), 0, 0};
    DefaultHandler(M);
    Message.Result = M.Result;
}

// SetFocus sends both focus messages through Perform, and they end in the enter and exit events
// without default handling.
void TWinControl::WMSetFocus(TMessage&) { DoEnter(); }
void TWinControl::WMKillFocus(TMessage&) { DoExit(); }

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
    // The event receives the reference itself, so zeroing the key there reaches DoKeyMessage.
    if (OnKeyDown.Assigned()) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
    if (OnKeyUp.Assigned()) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress.Assigned()) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
    if (OnEnter.Assigned()) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit.Assigned()) OnExit(this);
}

void TWinControl::PaintControls(TCanvas& Canvas) {
    // First to last, the order ControlAtPos relies on when it searches from the end.
    for (std::size_t I = 0; I < FControls.size(); ++I) {
        TControl* C = FControls[I];
        if (C->GetVisible()) C->PaintTo(Canvas, C->GetLeft(), C->GetTop());
    }
}

// ---- scroll bars

bool TWinControl::ScrollBarInfo(int, SCROLLINFO&) const { return false; }

TRect TWinControl::GetClientRect() const {
    TRect R = TControl::GetClientRect();
    SCROLLINFO I;
    // A vertical bar costs width and a horizontal one height; the result stops at 0 in a control
    // smaller than its bar.
    if (ScrollBarInfo(SB_VERT, I)) R.Right = std::max(R.Right - ScrollBarSize, 0);
    if (ScrollBarInfo(SB_HORZ, I)) R.Bottom = std::max(R.Bottom - ScrollBarSize, 0);
    return R;
}

bool TWinControl::BarGeometry(int Bar, TBarGeometry& G) const {
    SCROLLINFO I;
    if (!ScrollBarInfo(Bar, I)) return false;
    SCROLLINFO Other;
    // When both bars show, each ends short of the corner where they would overlap.
    const bool Both = ScrollBarInfo(Bar == SB_VERT ? SB_HORZ : SB_VERT, Other);
    const int W = GetWidth(), H = GetHeight(), S = ScrollBarSize;
    int Arrow;
    if (Bar == SB_VERT) {
        G.Bar = {W - S, 0, W, H - (Both ? S : 0)};
        G.TrackStart = G.Bar.Top, G.TrackEnd = G.Bar.Bottom;
        Arrow = CellHeight;
    } else {
        G.Bar = {0, H - S, W - (Both ? S : 0), H};
        G.TrackStart = G.Bar.Left, G.TrackEnd = G.Bar.Right;
        Arrow = CellWidth;
    }
    // The track lies between the two arrow cells; up to here it covered the whole bar.
    G.TrackStart += Arrow;
    G.TrackEnd -= Arrow;
    const int Track = std::max(G.TrackEnd - G.TrackStart, 0);
    // Both ends count: 0 to 99 is a range of 100.
    const int Range = std::max(I.nMax - I.nMin + 1, 1);
    const int Page = std::clamp(static_cast<int>(I.nPage), 1, Range);
    // In proportion to the page, but at least one arrow long and at most the track: a track of 80,
    // a range of 100 and a page of 20 give 16, if the arrow isn't longer.
    const int Thumb = std::min(std::max(Track * Page / Range, Arrow), Track);
    // Positions the thumb can take, at least 1 so that the division below works when the page
    // covers the whole range.
    const int Span = std::max(Range - Page, 1);
    // With those numbers and position 40 the offset is 64 * 40 / 80 = 32. At position 80 it is 64,
    // and the thumb touches the end of the track.
    const int Offset = (Track - Thumb) * std::clamp(I.nPos - I.nMin, 0, Span) / Span;
    G.ThumbStart = G.TrackStart + Offset;
    G.ThumbEnd = G.ThumbStart + Thumb;
    return true;
}

// Msg and Code count when the result is true. A point on the thumb gives false, just like one
// outside the bars, since it stands for no step.
bool TWinControl::ScrollBarHitTest(TPoint P, UINT& Msg, int& Code) const {
    for (int Bar : {SB_VERT, SB_HORZ}) {
        TBarGeometry G;
        if (!BarGeometry(Bar, G) || !PtInRect(G.Bar, P)) continue;
        const int At = Bar == SB_VERT ? P.Y : P.X;
        Msg = Bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        // The tests run from the start of the bar to its end, so each one can rely on those before
        // it. The up codes also mean left on a horizontal bar.
        if (At < G.TrackStart)
            Code = SB_LINEUP;
        else if (At >= G.TrackEnd)
            Code = SB_LINEDOWN;
        else if (At < G.ThumbStart)
            Code = SB_PAGEUP;
        else if (At >= G.ThumbEnd)
            Code = SB_PAGEDOWN;
        else
            return false;
        return true;
    }
    return false;
}

void TWinControl::PaintNonClient(TCanvas& Canvas) {
    for (int Bar : {SB_VERT, SB_HORZ}) {
        TBarGeometry G;
        if (!BarGeometry(Bar, G)) continue;
        Canvas.Brush->Color = clBtnFace;
        Canvas.Brush->Style = bsSolid;
        Canvas.FillRect(G.Bar);
        Canvas.Brush->Color = clGrayText;
        Canvas.Font->Color = clBtnText;
        if (Bar == SB_VERT) {
            Canvas.FillRect({G.Bar.Left, G.ThumbStart, G.Bar.Right, G.ThumbEnd});
            // A clear brush lets the arrows be drawn without filling their cells.
            Canvas.Brush->Style = bsClear;
            Canvas.TextOut(G.Bar.Right - CellWidth, G.Bar.Top, "^");
            // TrackEnd is where the second arrow cell begins.
            Canvas.TextOut(G.Bar.Right - CellWidth, G.TrackEnd, "v");
        } else {
            Canvas.FillRect({G.ThumbStart, G.Bar.Top, G.ThumbEnd, G.Bar.Bottom});
            Canvas.Brush->Style = bsClear;
            Canvas.TextOut(G.Bar.Left, G.Bar.Top, "<");
            Canvas.TextOut(G.TrackEnd, G.Bar.Top, ">");
        }
        // Leaves the canvas with a solid brush once a bar is drawn.
        Canvas.Brush->Style = bsSolid;
    }
}

// Derives from TControl directly and so has no window; it is drawn by its parent in PaintControls.
TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

// Publishing TabStop lets code get and set it by name, in derived classes too.
VCL_CLASS_BEGIN(TWinControl, TControl)
    Published("TabStop", &TWinControl::TabStop);
VCL_CLASS_END_NO_FACTORY(TWinControl, TControl)

VCL_CLASS_BEGIN(TGraphicControl, TControl)
VCL_CLASS_END_NO_FACTORY(TGraphicControl, TControl)

VCL_CLASS_BEGIN(TCustomControl, TWinControl)
VCL_CLASS_END_NO_FACTORY(TCustomControl, TWinControl)

}  // namespace vcl
