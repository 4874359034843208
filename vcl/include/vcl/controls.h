// Controls: shift states and the mouse vocabulary, TControl, TWinControl, TGraphicControl and
// TCustomControl, the window host that a screen implements, mouse capture, focus, and the drag
// manager that runs drag and drop.
//
// A control receives window messages through Perform (at once, on the calling thread). The
// message handlers (WMLButtonDown, WMKeyDown ...) turn them into calls of the overridable input
// handlers (MouseDown, KeyDown ...), which raise the application's events. A control's own
// behaviour, what a native window procedure would do, lives in its handler overrides and in
// DefaultHandler, which sees every key message an application handler did not consume.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"
#include "vcl/typinfo.h"
#include "vcl/windows.h"

namespace vcl {

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;

enum TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem, std::uint8_t>;

// The shift state of a mouse message's MK_ flags; Alt comes from the keyboard state.
TShiftState KeysToShiftState(WORD Keys);
// Shift, Ctrl and Alt as the keyboard state has them now.
TShiftState KeyboardStateToShiftState();
// The MK_ flags of a shift state (Alt and ssDouble have none).
WORD ShiftStateToKeys(TShiftState Shift);

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TControlStyleItem : std::uint8_t {
    csAcceptsControls,
    csCaptureMouse,
    csClickEvents,
    csDoubleClicks,
    csOpaque,
    csNoStdEvents,  // mouse and key messages raise no MouseDown/KeyDown ... and no events
    csSetCaption,
    csReplicatable,
};
using TControlStyle = TSet<TControlStyleItem, std::uint16_t>;

using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char& Key)>;
using TDragOverEvent =
    TEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;

// CM_DRAG carries a pointer to this record in its LParam; X and Y are the target's client
// coordinates, Accept the target's answer to an enter or move.
enum TDragMessage : std::uint8_t { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop };
struct TDragRec {
    TDragMessage Message = dmDragMove;
    TObject* Source = nullptr;
    int X = 0;
    int Y = 0;
    bool Accept = false;
};

// A property that reads like a field and cannot be assigned; the getter may do work (a window
// handle is allocated when it is first read).
template <class T, class C, T (C::*Getter)()>
class TReadProperty {
public:
    explicit TReadProperty(C* Owner) : FOwner(Owner) {}
    TReadProperty(const TReadProperty&) = delete;
    TReadProperty& operator=(const TReadProperty&) = delete;

    using ValueType = T;
    T operator()() const { return (FOwner->*Getter)(); }
    operator T() const { return (FOwner->*Getter)(); }

private:
    C* FOwner;
};

namespace detail {
// A published property that a class takes over from an ancestor, for VCL_CLASS_BEGIN's
// Published: Published("Align", Inherited<TTreeView>(&TTreeView::Align)).
template <class Derived, class M, class Base>
constexpr M Derived::*Inherited(M Base::*Member) {
    static_assert(std::is_base_of_v<Base, Derived>);
    return Member;
}
}  // namespace detail

// What the class library needs of a screen. The terminal host implements it; without one the
// headless host below stands in, so controls work in tests without any screen.
class TWindowHost {
public:
    virtual ~TWindowHost();
    // Control looks different now; the host paints it again when it next can.
    virtual void Invalidate(TControl* Control) = 0;
    // Paint whatever is invalid now, Control included.
    virtual void Update(TControl* Control) = 0;
    // Shows Menu at screen point (X, Y). The host may show it and return, leaving it up until
    // the user picks an item (TMenuItem::Click) or dismisses it.
    virtual void ShowPopupMenu(TPopupMenu* Menu, int X, int Y) = 0;
    // Component is being destroyed; the host drops every reference it holds to it.
    virtual void ComponentDestroyed(TComponent* Component) = 0;
    // Works the input of Form alone, shown over the others, until its ModalResult is set or
    // the host must stop (then mrCancel); returns the result. TCustomForm::ShowModal calls it.
    virtual int ShowModal(TCustomForm* Form) = 0;
};

// Records what it is asked, for tests: how often each control was invalidated and updated,
// and the popup menus shown (a test picks an item with Click). A modal form is answered by
// OnShowModal, which works it as a user would (clicks a button, sends keys); without one, or
// when it leaves ModalResult unset, the form is cancelled.
class THeadlessHost : public TWindowHost {
public:
    void Invalidate(TControl* Control) override;
    void Update(TControl* Control) override;
    void ShowPopupMenu(TPopupMenu* Menu, int X, int Y) override;
    void ComponentDestroyed(TComponent* Component) override;
    int ShowModal(TCustomForm* Form) override;

    std::function<void(TCustomForm& Form)> OnShowModal;
    int ModalCount = 0;

    int InvalidateCount(const TControl* Control) const;
    int UpdateCount(const TControl* Control) const;
    void ResetCounts();

    TPopupMenu* LastPopup = nullptr;  // null again once that menu is destroyed
    TPoint LastPopupPoint;
    int PopupCount = 0;

private:
    std::map<const TControl*, int> FInvalidates;
    std::map<const TControl*, int> FUpdates;
};

// The host in use; the headless host until a screen installs its own.
TWindowHost& WindowHost();
// Installs Host (null: the headless default) and returns the one that was in use.
TWindowHost* SetWindowHost(TWindowHost* Host);

// The control that receives every mouse message while a button is held, whatever lies under
// the pointer; null when none.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);

// The control that receives key messages; null when none.
TWinControl* FocusedControl();

// A control pointer that becomes null when the control is destroyed: what code holds across a
// call that may destroy it (an application's handler).
class TControlGuard : public TComponentGuard {
public:
    explicit TControlGuard(TControl* Control);
    TControl* Control() const;
};

// Number of pixels the pointer must move with the left button held before an automatic drag
// or a BeginDrag(false) starts.
constexpr int DragThreshold = 5;

class TControl : public TComponent {
    VCL_DECLARE_CLASS(TControl)
    friend class TWinControl;
    friend class TDragManager;

public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // Position and outer size in the parent's client coordinates.
    int GetLeft() const { return FLeft; }
    int GetTop() const { return FTop; }
    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }

    // The client area in client coordinates (its top-left is (0, 0)); window controls leave out
    // their shown scroll bars.
    virtual TRect GetClientRect() const;
    int ClientWidth() const { return GetClientRect().Width(); }
    int ClientHeight() const { return GetClientRect().Height(); }
    // Where the client area's origin lies inside the outer box.
    virtual TPoint ClientOffset() const { return {}; }
    TPoint ClientToScreen(TPoint P) const;
    TPoint ScreenToClient(TPoint P) const;

    TWinControl* GetParent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    // Visible, and so are all its parents.
    bool Showing() const;

    TAlign GetAlign() const { return FAlign; }
    void SetAlign(TAlign Value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(AnsiString Value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor Value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* Value);  // copies Value
    TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);

    // Sends a message to this control at once and returns the handler's result.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

    // Asks the host to paint the control again; Update has the host paint what is invalid now,
    // and Refresh and Repaint do both.
    virtual void Invalidate();
    virtual void Update();
    void Repaint();
    void Refresh() { Repaint(); }

    // Starts a drag with this control as its source: at once, or once the pointer has moved
    // Threshold pixels (DragThreshold when negative) with the left button held.
    void BeginDrag(bool Immediate, int Threshold = -1);
    // Ends this control's drag: dropping on the current target when Drop and it accepts.
    void EndDrag(bool Drop);
    bool Dragging() const;

    // Paints the control, and the controls on it, with its top-left corner at (X, Y).
    void PaintTo(TCanvas& Canvas, int X, int Y);

    TProperty<int, TControl, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    TProperty<int, TControl, &TControl::GetTop, &TControl::SetTop> Top{this};
    TProperty<int, TControl, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    TProperty<int, TControl, &TControl::GetHeight, &TControl::SetHeight> Height{this};
    TProperty<TWinControl*, TControl, &TControl::GetParent, &TControl::SetParent> Parent{this};
    TProperty<TAlign, TControl, &TControl::GetAlign, &TControl::SetAlign> Align{this};
    TProperty<bool, TControl, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
    TProperty<bool, TControl, &TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};
    TProperty<AnsiString, TControl, &TControl::GetCaption, &TControl::SetCaption> Caption{this};
    TProperty<TColor, TControl, &TControl::GetColor, &TControl::SetColor> Color{this};
    TProperty<TFont*, TControl, &TControl::GetFont, &TControl::SetFont> Font{this};
    TProperty<TPopupMenu*, TControl, &TControl::GetPopupMenu, &TControl::SetPopupMenu> PopupMenu{this};
    TDragMode DragMode = dmManual;
    TControlStyle ControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TNotifyEvent OnResize;

protected:
    // Every message goes through WndProc, which calls the handler of its kind; messages
    // without one go to DefaultHandler.
    virtual void WndProc(TMessage& Message);
    // The control's own behaviour for messages that no handler consumed; nothing by default.
    virtual void DefaultHandler(TMessage& Message);

    // The mouse message handlers. The defaults call MouseDown/MouseUp/MouseMove (not with
    // csNoStdEvents); the left button's release over the control raises Click.
    virtual void WMLButtonDown(TWMMouse& Message);
    virtual void WMLButtonUp(TWMMouse& Message);
    virtual void WMLButtonDblClk(TWMMouse& Message);
    virtual void WMRButtonDown(TWMMouse& Message);
    virtual void WMRButtonUp(TWMMouse& Message);
    virtual void WMRButtonDblClk(TWMMouse& Message);
    virtual void WMMButtonDown(TWMMouse& Message);
    virtual void WMMButtonUp(TWMMouse& Message);
    virtual void WMMouseMove(TWMMouse& Message);
    virtual void WMMouseWheel(TMessage& Message);
    // Shows PopupMenu at the message's screen point; a control without one passes the message
    // to its parent.
    virtual void WMContextMenu(TWMContextMenu& Message);
    // Drag messages from the drag manager: enter, move and leave call DragOver, a drop DragDrop.
    virtual void CMDrag(TDragRec& Drag);

    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void DblClick();
    // Accept starts false; with an OnDragOver handler it starts true and the handler decides.
    virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
    virtual void DragDrop(TObject* Source, int X, int Y);
    // The end of this control's drag: Target is the control dropped on, or null when the drag
    // was cancelled or refused; X and Y are in Target's client coordinates.
    virtual void DoEndDrag(TObject* Target, int X, int Y);

    // Paints the client area in client coordinates, clipped to it; and the frame around it
    // (scroll bars, a caption) in outer coordinates.
    virtual void Paint(TCanvas& Canvas);
    virtual void PaintNonClient(TCanvas& Canvas);
    // Paints the controls on this one; only window controls have any.
    virtual void PaintControls(TCanvas&) {}
    // The outer size changed.
    virtual void Resize();
    virtual void FontChanged();
    // Caption changed; repaints by default.
    virtual void TextChanged();

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Whether a window exists to paint this control on: its own, or its parent's.
    bool HasWindow() const;

    void DoMouseDown(const TWMMouse& Message, TMouseButton Button, TShiftState Extra);
    void DoMouseUp(const TWMMouse& Message, TMouseButton Button);

    TWinControl* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    bool FClicked = false;
    TColor FColor = clWindow;
    AnsiString FCaption;
    std::unique_ptr<TFont> FFont;
    TPopupMenu* FPopupMenu = nullptr;
};

class TWinControl : public TControl {
    VCL_DECLARE_CLASS(TWinControl)
    friend class TControl;
    friend class TCustomForm;

public:
    explicit TWinControl(TComponent* AOwner);
    // Destroys the controls still on it.
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const;  // EListError outside 0..ControlCount-1
    bool ContainsControl(const TControl* Control) const;  // on it, at any depth
    // The topmost visible control on this one at client point Pos; with AllLevels the deepest
    // one. Disabled controls count only with AllowDisabled. Null when there is none.
    TControl* ControlAtPos(TPoint Pos, bool AllowDisabled = false, bool AllLevels = false) const;

    // The window. Reading Handle creates it (and its parents' windows) when there is none.
    HWND GetHandle();
    TReadProperty<HWND, TWinControl, &TWinControl::GetHandle> Handle{this};
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded();
    // Destroys the window and creates it again, when there is one.
    void RecreateWnd();

    bool Focused() const;
    virtual bool CanFocus() const;
    void SetFocus();

    // Lays out the aligned controls on this one again.
    void Realign();
    void DisableAlign() { ++FAlignLock; }
    void EnableAlign();

    void Invalidate() override;

    // The scroll bars the window shows: true and filled for a shown bar. None by default.
    virtual bool ScrollBarInfo(int Bar, SCROLLINFO& Info) const;
    // Width of a vertical bar and height of a horizontal one.
    static constexpr int ScrollBarSize = 16;

    bool TabStop = false;  // whether a left press (or the application) may focus the control
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    // Create and destroy the window; overrides call the inherited operation. CreateWnd runs
    // whenever the window is made, also when it is made again by RecreateWnd.
    virtual void CreateWnd();
    virtual void DestroyWnd();

    void WndProc(TMessage& Message) override;
    // The key handlers call KeyDown/KeyUp/KeyPress (not with csNoStdEvents); a key left
    // non-zero goes on to DefaultHandler.
    virtual void WMKeyDown(TWMKey& Message);
    virtual void WMKeyUp(TWMKey& Message);
    virtual void WMChar(TWMKey& Message);
    // Key-down and key-up alike: Handler (KeyDown or KeyUp, called virtually), then the native step.
    void DoKeyMessage(TWMKey& Message, void (TWinControl::*Handler)(WORD&, TShiftState));
    virtual void WMVScroll(TWMScroll& Message);
    virtual void WMHScroll(TWMScroll& Message);
    virtual void WMSetFocus(TMessage& Message);
    virtual void WMKillFocus(TMessage& Message);

    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyUp(WORD& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void DoEnter();
    virtual void DoExit();

    // Places the aligned controls in Rect (the client area), shrinking it as they take space.
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    void PaintControls(TCanvas& Canvas) override;
    // The scroll bars.
    void PaintNonClient(TCanvas& Canvas) override;
    void Resize() override;

public:
    // Which scroll request a press at outer point P makes, if it lies on a shown bar: the
    // arrows scroll a line, the track beside the thumb a page.
    bool ScrollBarHitTest(TPoint P, UINT& Msg, int& Code) const;
    TRect GetClientRect() const override;

private:
    class TControlWindow;
    struct TBarGeometry {
        TRect Bar;
        int TrackStart, TrackEnd, ThumbStart, ThumbEnd;  // along the bar, in outer coordinates
    };
    bool BarGeometry(int Bar, TBarGeometry& G) const;
    void InsertControl(TControl* Control);
    void RemoveControl(TControl* Control);
    void CreateHandle();
    void DestroyHandle();
    void AlignChanged(TControl* Control);

    std::vector<TControl*> FControls;
    std::unique_ptr<TWindow> FHandle;
    int FAlignLock = 0;
    bool FAligning = false;
    bool FCreating = false;
};

// A control without a window of its own; it paints on its parent.
class TGraphicControl : public TControl {
    VCL_DECLARE_CLASS(TGraphicControl)
public:
    explicit TGraphicControl(TComponent* AOwner);
};

// A window control that paints itself.
class TCustomControl : public TWinControl {
    VCL_DECLARE_CLASS(TCustomControl)
public:
    explicit TCustomControl(TComponent* AOwner);
};

// The drag in progress: its source, the control under the pointer, and that control's answer.
// TControl::BeginDrag starts one; the form's input router feeds it the pointer and ends it.
class TDragManager {
public:
    static TDragManager& Instance();

    bool Active() const { return FSource && FStarted; }
    bool Pending() const { return FSource && !FStarted; }
    TControl* Source() const { return FSource; }
    TControl* Target() const { return FTarget; }
    bool Accepted() const { return FAccepted; }

    void Begin(TControl* Source, bool Immediate, int Threshold);
    // The pointer is at screen point P: a pending drag may start; an active one tells the
    // control under the pointer (enter, move, and leave to the one it left).
    void PointerMoved(TPoint P);
    // Ends the drag at screen point P: a drop on an accepting target, otherwise a cancel.
    // Either way the source's DoEndDrag runs last, also when the drop raises.
    void Finish(TPoint P, bool Drop);
    void Cancel() { Finish(FLast, false); }
    TPoint LastPointer() const { return FLast; }
    void SetLastPointer(TPoint P) { FLast = P; }

    // Forget a control that is being destroyed. When it is the source of a running drag, the
    // control under the pointer is sent a leave with no source, and the drag ends without
    // DoEndDrag.
    void ControlDestroyed(TControl* Control);

private:
    TDragManager() = default;
    TControl* TargetAt(TPoint P) const;
    void Send(TControl* Target, TDragMessage Message, TPoint P);

    TControl* FSource = nullptr;
    TControl* FTarget = nullptr;
    bool FStarted = false;
    bool FAccepted = false;
    int FThreshold = DragThreshold;
    TPoint FStart;
    TPoint FLast;
};

}  // namespace vcl

VCL_ENUM_NAMES(vcl::TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient");
VCL_ENUM_NAMES(vcl::TDragMode, "dmManual", "dmAutomatic");
