// Forms: the top-level window that lays out its controls, paints them, and routes a host's
// input to them (mouse, keys, capture, focus, the context-menu rule and drag and drop).
#pragma once

#include "vcl/controls.h"

namespace vcl {

enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle };

// A form's Left and Top are screen coordinates. With a border the first CellHeight pixels
// are its caption bar and the client area lies below it.
// What a modal form ended with: mrNone while it is still up; the buttons' answers.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7;

class TCustomForm : public TWinControl {
    VCL_DECLARE_CLASS(TCustomForm)
public:
    explicit TCustomForm(TComponent* AOwner);
    // Destroys the controls on it and the components it owns while it is still a form.
    ~TCustomForm() override;

    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TWinControl* GetActiveControl() const { return FActiveControl; }
    // Focuses Value, which must be on this form, now or, while the form is hidden, when it is shown.
    void SetActiveControl(TWinControl* Value);

    TProperty<TFormBorderStyle, TCustomForm, &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle>
        BorderStyle{this};
    TProperty<TWinControl*, TCustomForm, &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl>
        ActiveControl{this};

    // Makes the form visible, creates its windows (and so every control's CreateWnd) and
    // focuses the active control.
    void Show();
    void Hide() { Visible = false; }
    // Shows the form over the others and works its input alone until ModalResult is set (by
    // a button, Escape gives mrCancel) or the window host ends it (mrCancel); then hides it
    // and returns ModalResult. The form must outlive the call.
    TModalResult ShowModal();
    TModalResult ModalResult = mrNone;
    bool Modal() const { return FModal; }

    // Paints the form and every visible control on it at the form's screen position.
    using TControl::PaintTo;
    void PaintTo(TCanvas& Canvas) { TControl::PaintTo(Canvas, Left, Top); }

    // Input from the host, in screen coordinates. A mouse message (WM_MOUSEMOVE, the button
    // messages, WM_MOUSEWHEEL with the wheel delta in the high word of Keys) goes to the
    // control that captured the mouse or else the one under the pointer, in its client
    // coordinates: a press captures the control until every button is up, a left press also
    // focuses it, and a right release over a control shows its popup menu (WM_CONTEXTMENU).
    // While a drag is pending or running, the drag manager gets the pointer first.
    void HostMouse(UINT Msg, int X, int Y, WPARAM Keys);
    // A key message (WM_KEYDOWN, WM_KEYUP with a virtual key, WM_CHAR with a character) goes to
    // the focused control, or the form when none; Shift updates the keyboard state first.
    // Escape cancels a drag.
    void HostKey(UINT Msg, WORD KeyOrChar, TShiftState Shift);

    // The deepest visible, enabled control at screen point P (the form itself when none other).
    TControl* ControlAtScreen(TPoint P);

    TPoint ClientOffset() const override;
    TRect GetClientRect() const override;

    // The handlers a form file may name for an event: methods of the form's own, each under a
    // name with the event type it fits (the published event's type name, "TNotifyEvent" say).
    // EComponentError for a name that is no identifier or is published already.
    struct TPublishedMethod {
        AnsiString Name;
        AnsiString EventType;
        TMethod Method;
    };
    void PublishMethod(const AnsiString& Name, const AnsiString& EventType, const TMethod& Method);
    const TPublishedMethod* FindMethod(const AnsiString& Name) const;  // case-insensitive; null if none
    const TPublishedMethod* FindMethodOf(const TMethod& Method) const;  // null if Method is not published

protected:
    void PaintNonClient(TCanvas& Canvas) override;
    void Paint(TCanvas& Canvas) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TWinControl;
    TFormBorderStyle FBorderStyle = bsSingle;
    TWinControl* FActiveControl = nullptr;
    std::vector<TPublishedMethod> FMethods;
    bool FModal = false;
};

class TForm : public TCustomForm {
    VCL_DECLARE_CLASS(TForm)
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// The form a control is on, or null.
TCustomForm* GetParentForm(const TControl* Control);

}  // namespace vcl
