// TControl: position, appearance, message dispatch to the input handlers, painting; the window
// host, mouse capture, control guards and the shift-state conversions.
#include "vcl/controls.h"

#include "vcl/forms.h"
#include "vcl/menus.h"
#include "vcl/typinfo.h"

namespace vcl {

// Implements how a control reacts to messages, moves, paints and hides, together with the
// replaceable window host, the capture pointer and the guards that notice a control being freed. A
// message enters at Perform, WndProc picks a handler by message number, and the handler calls a
// method such as MouseDown, which fires the event. Property setters work outwards: they store the
// value, then tell the parent or call Invalidate, which reaches the host only when a window exists
// and the control is not being destroyed. The host and the capture are shared by all controls, so
// a dying control has to withdraw from both.
TShiftState KeysToShiftState(WORD Keys) {
    TShiftState S;
    if (Keys & MK_SHIFT) S << ssShift;
    if (Keys & MK_CONTROL) S << ssCtrl;
    if (Keys & MK_LBUTTON) S << ssLeft;
    if (Keys & MK_RBUTTON) S << ssRight;
    if (Keys & MK_MBUTTON) S << ssMiddle;
    // The mouse message word has no bit for Alt, so it comes from the keyboard; GetKeyState
    // returns a negative number while a key is down.
    if (GetKeyState(VK_MENU) < 0) S << ssAlt;
    return S;
}

// Works without a message word and therefore reports no mouse buttons.
TShiftState KeyboardStateToShiftState() {
    TShiftState S;
    if (GetKeyState(VK_SHIFT) < 0) S << ssShift;
    if (GetKeyState(VK_CONTROL) < 0) S << ssCtrl;
    if (GetKeyState(VK_MENU) < 0) S << ssAlt;
    return S;
}

// Alt and double-click have no MK_ bit and are dropped, so a round trip through KeysToShiftState
// can lose them. Example: ssCtrl with ssRight gives 8 | 2 = 10.
WORD ShiftStateToKeys(TShiftState Shift) {
    WORD K = 0;
    if (Shift.Contains(ssShift)) K |= MK_SHIFT;
    if (Shift.Contains(ssCtrl)) K |= MK_CONTROL;
    if (Shift.Contains(ssLeft)) K |= MK_LBUTTON;
    if (Shift.Contains(ssRight)) K |= MK_RBUTTON;
    if (Shift.Contains(ssMiddle)) K |= MK_MBUTTON;
    return K;
}

// ---- the window host

TWindowHost::~TWindowHost() = default;

// The map creates a missing entry as 0, so the first call for a control counts 1.
void THeadlessHost::Invalidate(TControl* Control) { ++FInvalidates[Control]; }
void THeadlessHost::Update(TControl* Control) { ++FUpdates[Control]; }

void THeadlessHost::ShowPopupMenu(TPopupMenu* Menu, int X, int Y) {
    LastPopup = Menu;
    LastPopupPoint = {X, Y};
    ++PopupCount;
}

int THeadlessHost::ShowModal(TCustomForm* Form) {
    ++ModalCount;
    // OnShowModal may free the form. ModalResult is read only while the guard still holds it; a
    // form that is gone counts as mrCancel.
    TComponentGuard Alive(Form);
    if (OnShowModal) OnShowModal(*Form);
    return Alive ? Form->ModalResult : mrCancel;
}

void THeadlessHost::ComponentDestroyed(TComponent* Component) {
    if (LastPopup == Component) LastPopup = nullptr;
    // The cast works because the control's destructor calls this while its TControl part still
    // exists. Erasing the entries keeps a new control at the same address from inheriting old
    // counts.
    if (auto* C = dynamic_cast<TControl*>(Component)) {
        FInvalidates.erase(C);
        FUpdates.erase(C);
    }
}

int THeadlessHost::InvalidateCount(const TControl* Control) const {
    auto It = FInvalidates.find(Control);
    return It == FInvalidates.end() ? 0 : It->second;
}

int THeadlessHost::UpdateCount(const TControl* Control) const {
    auto It = FUpdates.find(Control);
    return It == FUpdates.end() ? 0 : It->second;
}

void THeadlessHost::ResetCounts() {
    FInvalidates.clear();
    FUpdates.clear();
}

namespace {
THeadlessHost& DefaultHost() {
    static THeadlessHost Host;
    return Host;
}
// Null means that the headless default host is in use.
TWindowHost* GHost = nullptr;
// Not owned; the control's destructor resets it.
TControl* GCapture = nullptr;
}  // namespace

TWindowHost& WindowHost() { return GHost ? *GHost : DefaultHost(); }

TWindowHost* SetWindowHost(TWindowHost* Host) {
    // The host in effect is returned, even when that is the default one, so passing the result
    // back later restores it.
    TWindowHost* Old = &WindowHost();
    GHost = Host;
    return Old;
}

TControl* GetCaptureControl() { return GCapture; }
void SetCaptureControl(TControl* Control) { GCapture = Control; }

TControlGuard::TControlGuard(TControl* Control) : TComponentGuard(Control) {}

TControl* TControlGuard::Control() const { return static_cast<TControl*>(Get()); }

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {}

TControl::~TControl() {
    // Comes first, so that an Invalidate set off by the steps below stops at its csDestroying
    // test.
    Destroying();
    ForgetGuards();
    if (GCapture == this) GCapture = nullptr;
    // If this control is the source of a started drag, the control under the pointer is sent
    // dmDragLeave from here, so application handlers can run in the middle of the destructor.
    TDragManager::Instance().ControlDestroyed(this);
    WindowHost().ComponentDestroyed(this);
    if (FParent) FParent->RemoveControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Clamped before the comparison: a width of -3 on a control already 0 wide is no change.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    const bool Sized = AWidth != FWidth || AHeight != FHeight;
    // The parent is invalidated too, because a move or a smaller size can uncover part of it.
    if (FParent) FParent->Invalidate();
    FLeft = ALeft, FTop = ATop, FWidth = AWidth, FHeight = AHeight;
    if (Sized) Resize();
    // Only an aligned control makes its parent lay out again; moving an alNone control leaves its
    // siblings alone.
    if (FParent && FAlign != alNone) FParent->AlignChanged(this);
    Invalidate();
}

TRect TControl::GetClientRect() const { return {0, 0, FWidth, FHeight}; }

TPoint TControl::ClientToScreen(TPoint P) const {
    const TPoint O = ClientOffset();
    // The result is in the parent's client coordinates, and the parent repeats the step up to the
    // top. With offset (1, 1), Left 10 and Top 20, the point (3, 4) becomes (14, 25).
    P = {P.X + O.X + FLeft, P.Y + O.Y + FTop};
    return FParent ? FParent->ClientToScreen(P) : P;
}

TPoint TControl::ScreenToClient(TPoint P) const {
    // The mapping is a pure shift, so the screen position of the client origin is enough to undo
    // it.
    const TPoint Origin = ClientToScreen({0, 0});
    return {P.X - Origin.X, P.Y - Origin.Y};
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    // The walk starts at AParent itself, so it refuses both the control and its descendants. A
    // cycle would make Showing and ClientToScreen recurse without end. It runs before the old
    // parent is left, so a refusal changes nothing.
    for (const TControl* P = AParent; P; P = P->FParent)
        if (P == this) throw EInvalidOperation("A control cannot be placed on itself");
    if (FParent) FParent->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

// A control without a parent counts as showing when visible; one hidden ancestor hides everything
// below it.
bool TControl::Showing() const { return FVisible && (!FParent || FParent->Showing()); }

void TControl::SetAlign(TAlign Value) {
    if (Value == FAlign) return;
    FAlign = Value;
    if (FParent) FParent->AlignChanged(this);
}

void TControl::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    if (FParent) {
        FParent->AlignChanged(this);
        // The parent has to redraw the area that a hidden control gives up.
        FParent->Invalidate();
    }
    Invalidate();
}

void TControl::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Invalidate();
}

void TControl::SetCaption(AnsiString Value) {
    if (Value == FCaption) return;
    FCaption = std::move(Value);
    TextChanged();
}

void TControl::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Invalidate();
}

void TControl::SetFont(TFont* Value) {
    if (!Value || Value == FFont.get()) return;
    // The values are copied into the control's own font, so the caller keeps Value.
    FFont->Assign(Value);
    FontChanged();
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
    if (Value == FPopupMenu) return;
    // The control does not own the menu. It registers for the menu's removal, and Notification
    // then clears the pointer; the old menu's registration is dropped first.
    if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
    FPopupMenu = Value;
    if (Value) FreeNotification(Value);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
    TComponent::Notification(AComponent, Operation);
}

void TControl::FontChanged() { Invalidate(); }
void TControl::TextChanged() { Invalidate(); }

void TControl::Resize() {
    if (OnResize.Assigned()) OnResize(this);
}

bool TControl::HasWindow() const {
    // A windowed control answers for its own handle; any other control draws in its parent's
    // window and needs that one.
    if (auto* W = dynamic_cast<const TWinControl*>(this)) return W->HandleAllocated();
    return FParent && FParent->HandleAllocated();
}

void TControl::Invalidate() {
    if (!ComponentState().Contains(csDestroying) && HasWindow()) WindowHost().Invalidate(this);
}

void TControl::Update() {
    if (!ComponentState().Contains(csDestroying) && HasWindow()) WindowHost().Update(this);
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Result starts at 0, which is what the caller gets when no handler sets it.
    TMessage M{Msg, WParam, LParam, 0};
    WndProc(M);
    return M.Result;
}

void TControl::WndProc(TMessage& Message) {
    // Handlers work on a decoded copy, of which only Result is carried back. A handler may free
    // the control, so nothing after the call touches the object's members.
    auto Mouse = [&](void (TControl::*Handler)(TWMMouse&)) {
        TWMMouse W = TWMMouse::From(Message);
        (this->*Handler)(W);
        Message.Result = W.Result;
    };
    switch (Message.Msg) {
        case WM_LBUTTONDOWN: return Mouse(&TControl::WMLButtonDown);
        case WM_LBUTTONUP: return Mouse(&TControl::WMLButtonUp);
        case WM_LBUTTONDBLCLK: return Mouse(&TControl::WMLButtonDblClk);
        case WM_RBUTTONDOWN: return Mouse(&TControl::WMRButtonDown);
        case WM_RBUTTONUP: return Mouse(&TControl::WMRButtonUp);
        case WM_RBUTTONDBLCLK: return Mouse(&TControl::WMRButtonDblClk);
        case WM_MBUTTONDOWN: return Mouse(&TControl::WMMButtonDown);
        case WM_MBUTTONUP: return Mouse(&TControl::WMMButtonUp);
        case WM_MOUSEMOVE: return Mouse(&TControl::WMMouseMove);
        // Takes the raw message, since it may pass the parameters on to the parent unchanged.
        case WM_MOUSEWHEEL: return WMMouseWheel(Message);
        case WM_CONTEXTMENU: {
            TWMContextMenu W = TWMContextMenu::From(Message);
            WMContextMenu(W);
            Message.Result = W.Result;
            return;
        }
        case CM_DRAG:
            // LParam points to the sender's own record, so Accept written by a handler is seen
            // there as well as in Result. A null pointer is ignored.
            if (auto* D = reinterpret_cast<TDragRec*>(Message.LParam)) {
                CMDrag(*D);
                Message.Result = D->Accept;
            }
            return;
        default: DefaultHandler(Message);
    }
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::DoMouseDown(const TWMMouse& Message, TMouseButton Button, TShiftState Extra) {
    if (!ControlStyle.Contains(csNoStdEvents))
        MouseDown(Button, KeysToShiftState(Message.Keys) + Extra, Message.XPos, Message.YPos);
}

void TControl::DoMouseUp(const TWMMouse& Message, TMouseButton Button) {
    if (!ControlStyle.Contains(csNoStdEvents))
        MouseUp(Button, KeysToShiftState(Message.Keys), Message.XPos, Message.YPos);
}

void TControl::WMLButtonDown(TWMMouse& Message) {
    // Arms the click that WMLButtonUp completes. The double-click message does not arm it, so the
    // second release of a double-click causes no further Click.
    if (ControlStyle.Contains(csClickEvents)) FClicked = true;
    DoMouseDown(Message, mbLeft, {});
}

void TControl::WMLButtonUp(TWMMouse& Message) {
    // Click may free the control, so the guard is asked before the mouse-up is passed on.
    TControlGuard Self(this);
    if (FClicked) {
        // Cleared before Click, so that a message sent from the handler cannot click again.
        FClicked = false;
        // Releasing outside cancels the click: with a client area of 80 by 25, a release at (90,
        // 10) only reaches MouseUp.
        if (PtInRect(GetClientRect(), {Message.XPos, Message.YPos})) Click();
    }
    if (Self) DoMouseUp(Message, mbLeft);
}

void TControl::WMLButtonDblClk(TWMMouse& Message) {
    // A control that takes no double clicks sees the second press as a press of its own.
    if (!ControlStyle.Contains(csDoubleClicks)) {
        WMLButtonDown(Message);
        return;
    }
    TControlGuard Self(this);
    if (ControlStyle.Contains(csDoubleClicks)) DblClick();
    if (Self) DoMouseDown(Message, mbLeft, {ssDouble});
}

void TControl::WMRButtonDown(TWMMouse& Message) { DoMouseDown(Message, mbRight, {}); }
void TControl::WMRButtonUp(TWMMouse& Message) { DoMouseUp(Message, mbRight); }
void TControl::WMRButtonDblClk(TWMMouse& Message) { DoMouseDown(Message, mbRight, {ssDouble}); }
void TControl::WMMButtonDown(TWMMouse& Message) { DoMouseDown(Message, mbMiddle, {}); }
void TControl::WMMButtonUp(TWMMouse& Message) { DoMouseUp(Message, mbMiddle); }

void TControl::WMMouseMove(TWMMouse& Message) {
    if (!ControlStyle.Contains(csNoStdEvents)) MouseMove(KeysToShiftState(Message.Keys), Message.XPos, Message.YPos);
}

void TControl::WMMouseWheel(TMessage& Message) {
    if (FParent) Message.Result = FParent->Perform(Message.Msg, Message.WParam, Message.LParam);
}

void TControl::WMContextMenu(TWMContextMenu& Message) {
    // A menu with AutoPopup off counts as no menu here, and the request climbs to the parent.
    if (FPopupMenu && FPopupMenu->AutoPopup) {
        // Set before Popup, so that the menu's handlers can tell which control it was opened for.
        FPopupMenu->PopupComponent = this;
        FPopupMenu->Popup(Message.XPos, Message.YPos);
        Message.Result = 1;
    } else if (FParent) {
        // The position of this message is in screen coordinates, so it goes up without
        // translation.
        Message.Result = FParent->Perform(WM_CONTEXTMENU, 0, MAKELPARAM(Message.XPos, Message.YPos));
    }
}

void TControl::CMDrag(TDragRec& Drag) {
    switch (Drag.Message) {
        // Accept is passed by reference, which carries the handler's answer back to the sender.
        case dmDragEnter: DragOver(Drag.Source, Drag.X, Drag.Y, dsDragEnter, Drag.Accept); break;
        case dmDragMove: DragOver(Drag.Source, Drag.X, Drag.Y, dsDragMove, Drag.Accept); break;
        case dmDragLeave: DragOver(Drag.Source, Drag.X, Drag.Y, dsDragLeave, Drag.Accept); break;
        case dmDragDrop: DragDrop(Drag.Source, Drag.X, Drag.Y); break;
    }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown.Assigned()) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp.Assigned()) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove.Assigned()) OnMouseMove(this, Shift, X, Y);
}

void TControl::Click() {
    if (OnClick.Assigned()) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick.Assigned()) OnDblClick(this);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    // Without a handler the control refuses every drag. With one the answer starts as true, so the
    // handler needs to act only to refuse.
    Accept = false;
    if (OnDragOver.Assigned()) {
        Accept = true;
        OnDragOver(this, Source, X, Y, State, Accept);
    }
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
    if (OnDragDrop.Assigned()) OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
    if (OnEndDrag.Assigned()) OnEndDrag(this, Target, X, Y);
}

void TControl::BeginDrag(bool Immediate, int Threshold) {
    // A negative threshold selects DragThreshold. Zero is kept, and lets the next pointer report
    // start the drag even without movement.
    TDragManager::Instance().Begin(this, Immediate, Threshold < 0 ? DragThreshold : Threshold);
}

void TControl::EndDrag(bool Drop) {
    TDragManager& D = TDragManager::Instance();
    // Only the source can end its drag; for other controls the call does nothing.
    if (D.Source() == this) D.Finish(D.LastPointer(), Drop);
}

bool TControl::Dragging() const {
    const TDragManager& D = TDragManager::Instance();
    return D.Active() && D.Source() == this;
}

void TControl::Paint(TCanvas&) {}
void TControl::PaintNonClient(TCanvas&) {}

void TControl::PaintTo(TCanvas& Canvas, int X, int Y) {
    const TCanvasState Saved = Canvas.SaveState();
    Canvas.OffsetOrigin(X, Y);
    Canvas.IntersectClip({0, 0, FWidth, FHeight});
    // Drawn before the clip shrinks to the client area, because the clip can only get narrower
    // until the state is restored.
    PaintNonClient(Canvas);
    const TPoint O = ClientOffset();
    Canvas.OffsetOrigin(O.X, O.Y);
    Canvas.IntersectClip(GetClientRect());
    Paint(Canvas);
    // Children come after the control's own painting, so they lie on top of it.
    PaintControls(Canvas);
    Canvas.RestoreState(Saved);
}

VCL_CLASS_BEGIN(TControl, TComponent)
    Published("Left", &TControl::Left);
    Published("Top", &TControl::Top);
    Published("Width", &TControl::Width);
    Published("Height", &TControl::Height);
    Published("Visible", &TControl::Visible);
    Published("Enabled", &TControl::Enabled);
VCL_CLASS_END_NO_FACTORY(TControl, TComponent)

}  // namespace vcl
