// TCustomForm: caption bar, painting of the controls, focus, and the router of a host's input.
#include "vcl/forms.h"

#include <algorithm>

#include "vcl/menus.h"

// Implements a form that draws its own caption bar and passes the host's input on to its controls.
// HostMouse gives a running drag the first claim on an event, then picks a target by mouse capture
// or hit test and sends it the message; HostKey sends keys to the focused control. ClientOffset,
// GetClientRect and PaintNonClient must agree that the caption takes one row of CellHeight, or hit
// tests and painting drift apart. A table of published methods, filled by PublishMethod, is
// searched by name or by method value.
VCL_ENUM_NAMES(vcl::TFormBorderStyle, "bsNone", "bsSingle");

namespace vcl {

// Only the topmost control of the parent chain is tested, so a form placed inside another parent
// is not found. A null Control, or a top that is no form, gives null.
TCustomForm* GetParentForm(const TControl* Control) {
    const TControl* Top = Control;
    while (Top && Top->GetParent()) Top = Top->GetParent();
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(Top));
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    SetColor(clBtnFace);
    Visible = false;
}

TCustomForm::~TCustomForm() {
    // The controls are still on a form while they are destroyed.
    Destroying();
    // This must run in this destructor: once its body ends, the dynamic_cast in GetParentForm no
    // longer sees a TCustomForm here.
    DestroyComponents();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    // The caption row is taken from or given back to the client area, so the children need a new
    // layout.
    Realign();
    Invalidate();
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
    if (Value == FActiveControl) return;
    if (Value && !ContainsControl(Value)) throw EInvalidOperation("The control is not on this form");
    // A hidden form focuses its active control when it is shown.
    if (!Value || !GetVisible()) {
        FActiveControl = Value;
        return;
    }
    // On a visible form FActiveControl is not written here; the request goes through the focus
    // change.
    Value->SetFocus();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    // Clears the pointer before the component goes, since Show would otherwise call through it
    // later.
    if (Operation == opRemove && AComponent == FActiveControl) FActiveControl = nullptr;
    TWinControl::Notification(AComponent, Operation);
}

void TCustomForm::Show() {
    Visible = true;
    HandleNeeded();
    Realign();
    Invalidate();
    if (FActiveControl && !FActiveControl->Focused()) FActiveControl->SetFocus();
}

// A second call throws before End exists, so it cannot clear the FModal of the call still running.
// End's destructor runs on a normal return and also when Show or the host throws. A host result of
// mrNone is reported as mrCancel.
TModalResult TCustomForm::ShowModal() {
    if (FModal) throw EInvalidOperation("The form is shown modally already");
    ModalResult = mrNone;
    FModal = true;
    // Afterwards the focus goes back where it was, if that control is still there.
    struct TEnd {
        TCustomForm* Form;
        // Built from FocusedControl(), which yields a TWinControl; the static_cast in the
        // destructor relies on that.
        TControlGuard Focus;
        ~TEnd() {
            Form->FModal = false;
            Form->Hide();
            if (auto* W = static_cast<TWinControl*>(Focus.Control())) W->SetFocus();
        }
    } End{this, TControlGuard(FocusedControl())};
    Show();
    const TModalResult Result = WindowHost().ShowModal(this);
    return Result == mrNone ? mrCancel : Result;
}

TPoint TCustomForm::ClientOffset() const { return {0, FBorderStyle == bsNone ? 0 : CellHeight}; }

TRect TCustomForm::GetClientRect() const {
    TRect R = TWinControl::GetClientRect();
    // A form lower than one text row gets an empty client area, not a negative height.
    if (FBorderStyle != bsNone) R.Bottom = std::max(R.Bottom - CellHeight, 0);
    return R;
}

void TCustomForm::PaintNonClient(TCanvas& Canvas) {
    if (FBorderStyle == bsNone) return;
    // Window coordinates: the bar lies above the client area, which starts at CellHeight.
    const TRect Bar{0, 0, GetWidth(), CellHeight};
    Canvas.Brush->Color = clHighlight;
    Canvas.Brush->Style = bsSolid;
    Canvas.Font->Color = clHighlightText;
    Canvas.Font->Style = TFontStyles{fsBold};
    Canvas.TextRect(Bar, CellWidth, 0, GetCaption());
    // Takes the bold off again so that it does not carry over to later text on this canvas.
    Canvas.Font->Style = {};
}

void TCustomForm::Paint(TCanvas& Canvas) {
    Canvas.Brush->Color = GetColor();
    Canvas.Brush->Style = bsSolid;
    Canvas.FillRect(GetClientRect());
}

// P is in screen coordinates. A point outside the form gives null, one on the caption gives the
// form itself, and one in the client area gives the control there or else the form.
TControl* TCustomForm::ControlAtScreen(TPoint P) {
    if (!PtInRect(BoundsRect(), P)) return nullptr;
    const TPoint C = ScreenToClient(P);
    if (!PtInRect(GetClientRect(), C)) return this;
    TControl* Hit = ControlAtPos(C, false, true);
    return Hit ? Hit : this;
}

namespace {
bool IsPress(UINT Msg) {
    return Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONDBLCLK ||
           Msg == WM_MBUTTONDOWN || Msg == WM_MBUTTONDBLCLK;
}
bool IsRelease(UINT Msg) { return Msg == WM_LBUTTONUP || Msg == WM_RBUTTONUP || Msg == WM_MBUTTONUP; }
constexpr WORD AnyButton = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
}  // namespace

// X and Y are screen coordinates. The order matters: drag, target, scroll bar, focus, capture,
// then the message itself.
void TCustomForm::HostMouse(UINT Msg, int X, int Y, WPARAM Keys) {
    TDragManager& Drag = TDragManager::Instance();
    const TPoint P{X, Y};
    if (Drag.Active()) {
        if (Msg == WM_MOUSEMOVE)
            Drag.PointerMoved(P);
        else if (Msg == WM_LBUTTONUP || IsPress(Msg)) {
            // While a drag runs, the controls get no mouse messages. A left release finishes it
            // with true, a press of any button with false.
            SetCaptureControl(nullptr);
            Drag.Finish(P, Msg == WM_LBUTTONUP);
        }
        return;
    }
    if (Msg == WM_MOUSEMOVE && Drag.Pending() && (Keys & MK_LBUTTON)) {
        // This move may turn the pending drag into an active one, and is then used up; otherwise
        // it goes on to the target as usual.
        Drag.PointerMoved(P);
        if (Drag.Active()) return;
    } else {
        Drag.SetLastPointer(P);
    }

    TControl* Target = GetCaptureControl();
    // A capture held by a control of another form is ignored here, and the hit test decides.
    if (!Target || (Target != this && !ContainsControl(Target))) Target = ControlAtScreen(P);
    if (!Target) return;
    // SetFocus and Perform can run handlers that destroy the target, so Guard is tested before
    // Target is used again.
    TControlGuard Guard(Target);

    if (IsPress(Msg)) {
        if (auto* W = dynamic_cast<TWinControl*>(Target)) {
            const TPoint C = W->ScreenToClient(P);
            const TPoint O = W->ClientOffset();
            UINT ScrollMsg;
            int Code;
            // The hit test takes window coordinates, hence the client offset added back. A hit
            // becomes a scroll message and ends the press: no focus change, no capture.
            if (W->ScrollBarHitTest({C.X + O.X, C.Y + O.Y}, ScrollMsg, Code)) {
                W->Perform(ScrollMsg, static_cast<WPARAM>(Code), 0);
                return;
            }
            if ((Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONDBLCLK) && W->TabStop && W->CanFocus()) W->SetFocus();
            if (!Guard) return;
        }
        if (Target->ControlStyle.Contains(csCaptureMouse)) SetCaptureControl(Target);
    }

    const TPoint C = Target->ScreenToClient(P);
    // By Windows convention the wheel message carries screen coordinates, the other mouse messages
    // client coordinates.
    const LPARAM Pos = Msg == WM_MOUSEWHEEL ? MAKELPARAM(X, Y) : MAKELPARAM(C.X, C.Y);
    Target->Perform(Msg, Keys, Pos);

    // Comes after the press was handled, because the handler may have destroyed the control or
    // begun a drag itself.
    if (Msg == WM_LBUTTONDOWN && Guard && Target->DragMode == dmAutomatic && !Drag.Active() && !Drag.Pending())
        Target->BeginDrag(false);
    if (IsRelease(Msg)) {
        // Keys tells which buttons are still down. If the right button is released while
        // MK_LBUTTON is set, the capture stays until the left one is up too.
        if (!(Keys & AnyButton)) SetCaptureControl(nullptr);
        if (Msg == WM_LBUTTONUP && Drag.Pending()) Drag.Finish(P, false);
        // The context-menu rule: a right release over a control shows its popup menu.
        if (Msg == WM_RBUTTONUP)
            if (TControl* Under = ControlAtScreen(P)) Under->Perform(WM_CONTEXTMENU, 0, MAKELPARAM(X, Y));
    }
}

void TCustomForm::HostKey(UINT Msg, WORD KeyOrChar, TShiftState Shift) {
    SetKeyState(VK_SHIFT, Shift.Contains(ssShift));
    SetKeyState(VK_CONTROL, Shift.Contains(ssCtrl));
    SetKeyState(VK_MENU, Shift.Contains(ssAlt));
    // For other messages KeyOrChar can be a character, which must not be recorded as a virtual
    // key.
    if (Msg == WM_KEYDOWN || Msg == WM_KEYUP) SetKeyState(KeyOrChar, Msg == WM_KEYDOWN);
    TDragManager& Drag = TDragManager::Instance();
    // Escape ends a drag before it can close a modal form, so it takes a second press to cancel
    // the form.
    if (Msg == WM_KEYDOWN && KeyOrChar == VK_ESCAPE && (Drag.Active() || Drag.Pending())) {
        SetCaptureControl(nullptr);
        Drag.Cancel();
        return;
    }
    if (FModal && Msg == WM_KEYDOWN && KeyOrChar == VK_ESCAPE) {
        ModalResult = mrCancel;
        return;
    }
    TWinControl* Target = FocusedControl();
    // When the focus is nowhere or on another form, the form itself gets the key.
    if (!Target || (Target != this && !ContainsControl(Target))) Target = this;
    Target->Perform(Msg, KeyOrChar, 0);
}

// Names must be unique without regard to case, since FindMethod compares with SameText.
void TCustomForm::PublishMethod(const AnsiString& Name, const AnsiString& EventType, const TMethod& Method) {
    if (!IsValidIdent(Name)) throw EComponentError("'" + Name + "' is not a valid method name");
    if (FindMethod(Name)) throw EComponentError("A method named " + Name + " is published already");
    FMethods.push_back({Name, EventType, Method});
}

const TCustomForm::TPublishedMethod* TCustomForm::FindMethod(const AnsiString& Name) const {
    for (const TPublishedMethod& M : FMethods)
        if (SameText(M.Name, Name)) return &M;
    return nullptr;
}

// Returns the first match, so a method published under two names is known by the earlier one.
const TCustomForm::TPublishedMethod* TCustomForm::FindMethodOf(const TMethod& Method) const {
    for (const TPublishedMethod& M : FMethods)
        if (M.Method == Method) return &M;
    return nullptr;
}

VCL_CLASS_BEGIN(TCustomForm, TWinControl)
    Published("Caption", detail::Inherited<TCustomForm>(&TCustomForm::Caption));
    Published("Color", detail::Inherited<TCustomForm>(&TCustomForm::Color), "TColor");
    Published("Font", detail::Inherited<TCustomForm>(&TCustomForm::Font));
    Published("BorderStyle", &TCustomForm::BorderStyle);
    Published("PopupMenu", detail::Inherited<TCustomForm>(&TCustomForm::PopupMenu));
VCL_CLASS_END_NO_FACTORY(TCustomForm, TWinControl)

VCL_CLASS_BEGIN(TForm, TCustomForm)
VCL_CLASS_END(TForm, TCustomForm)

}  // namespace vcl
