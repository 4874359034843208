// The terminal host's event loop, painting, and routing of input to the form and popup menus.
#include "tui/terminalhost.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <langinfo.h>

namespace tui {

using namespace vcl;

// Runs a form on a character terminal. Loop reads bytes from the terminal, has the decoder turn
// them into events and hands each to Dispatch, which gives it to the message box, the open menu
// or, translated into window messages, the topmost form. Changes mostly just set FDirty, and the
// next turn of Loop repaints the whole canvas once. Run comes before ShowModal and ShowPopupMenu,
// since its Layout creates the canvas they need. ShowModal nests another Loop inside the event
// being handled, so FTerminated has to end both levels.
TTerminalHost::TTerminalHost(TTerminal& Terminal) : FTerminal(Terminal), FPrevious(SetWindowHost(this)) {
    // Box-drawing characters need a UTF-8 terminal; elsewhere lines are drawn with | - +.
    FAsciiLines = std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0;
}

TTerminalHost::~TTerminalHost() { SetWindowHost(FPrevious); }

std::int64_t TTerminalHost::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TTerminalHost::Invalidate(TControl*) { FDirty = true; }

// The FPainting test keeps a control that calls this while being painted from starting a second
// Paint inside the first.
void TTerminalHost::Update(TControl*) {
    // A control that wants to be seen at once (a busy notice before a long operation).
    if (FForm && FDirty && !FPainting) Paint();
}

void TTerminalHost::ShowPopupMenu(TPopupMenu* Menu, int X, int Y) {
    if (!Menu || !FCanvas) return;
    FMenu = std::make_unique<TMenuView>(Menu, X / CellWidth, Y / CellHeight, FCanvas->Columns(), FCanvas->Rows());
    FDirty = true;
}

// Drops the host's own pointers to a component that is going away. Losing the main form also ends
// the running loops.
void TTerminalHost::ComponentDestroyed(TComponent* Component) {
    if (FMenu && FMenu->Shows(Component)) FMenu.reset();
    FModals.erase(std::remove(FModals.begin(), FModals.end(), Component), FModals.end());
    if (Component == FForm) {
        FForm = nullptr;
        FTerminated = true;
    }
    FDirty = true;
}

void TTerminalHost::Layout() {
    const int Columns = FTerminal.Columns(), Rows = FTerminal.Rows();
    if (!FCanvas || FCanvas->Columns() != Columns || FCanvas->Rows() != Rows)
        FCanvas = std::make_unique<TCharCanvas>(Columns, Rows, FAsciiLines);
    if (FForm) FForm->SetBounds(0, 0, Columns * CellWidth, Rows * CellHeight);
    for (TCustomForm* Modal : FModals) PlaceModal(*Modal);
    // A menu placed for the old size is closed rather than left hanging off the screen.
    FMenu.reset();
    FDirty = true;
}

// Shrinks the form to the screen and centres it, rounding down to whole cells: 31 cells wide on 80
// columns leaves 49, so it starts at column 24.
void TTerminalHost::PlaceModal(TCustomForm& Form) {
    const int Width = std::min<int>(Form.Width, FCanvas->Columns() * CellWidth);
    const int Height = std::min<int>(Form.Height, FCanvas->Rows() * CellHeight);
    Form.SetBounds((FCanvas->Columns() * CellWidth - Width) / 2 / CellWidth * CellWidth,
                   (FCanvas->Rows() * CellHeight - Height) / 2 / CellHeight * CellHeight, Width, Height);
}

int TTerminalHost::ShowModal(TCustomForm* Form) {
    if (!FCanvas || FTerminated) return mrCancel;
    // An event handler may destroy the form while the nested loop runs. Alive is therefore tested
    // before each read of ModalResult, and the erase below only compares the address.
    TComponentGuard Alive(Form);
    FModals.push_back(Form);
    PlaceModal(*Form);
    FMenu.reset();
    FDirty = true;
    Loop([&] { return FTerminated || !Alive || Form->ModalResult != mrNone; });
    FModals.erase(std::remove(FModals.begin(), FModals.end(), Form), FModals.end());
    FDirty = true;
    return Alive && Form->ModalResult != mrNone ? Form->ModalResult : mrCancel;
}

void TTerminalHost::Paint() {
    FPainting = true;
    // Cleared before painting, so that an Invalidate during the paint still causes another one.
    FDirty = false;
    try {
        FCanvas->Clear();
        if (FForm) FForm->PaintTo(*FCanvas);
        for (TCustomForm* Modal : FModals) Modal->PaintTo(*FCanvas);
        if (FMenu) FMenu->Paint(*FCanvas);
        if (!FMessage.empty()) PaintMessage(*FCanvas);
    } catch (...) {
        // Left set, the flag would make Update do nothing from then on.
        FPainting = false;
        throw;
    }
    FPainting = false;
    FPainter.Paint(*FCanvas);
    FTerminal.Present();
}

void TTerminalHost::PaintMessage(TCanvas& Canvas) const {
    const int Columns = FCanvas->Columns(), Rows = FCanvas->Rows();
    // On 80 x 24 cells a 20-cell message gets a box 24 wide at column 28, rows 11 to 13, with its
    // text at column 30 of row 12.
    const int Width = std::min(Columns, TextCells(FMessage) + 4);
    const int Left = (Columns - Width) / 2, Top = std::max(0, Rows / 2 - 1);
    const TRect Box{Left * CellWidth, Top * CellHeight, (Left + Width) * CellWidth, (Top + 3) * CellHeight};
    Canvas.Brush->Color = clRed;
    Canvas.Font->Color = clWhite;
    Canvas.FillRect(Box);
    Canvas.TextRect(Box, Box.Left + 2 * CellWidth, Box.Top + CellHeight, FMessage);
}

// EAbort ends an operation silently; without an OnException handler, other errors become the
// message box, a later one replacing the text of an earlier one.
void TTerminalHost::Failed(const Exception& E) {
    if (dynamic_cast<const EAbort*>(&E)) return;
    if (OnException.Assigned()) {
        OnException(nullptr, E);
        return;
    }
    FMessage = E.Message;
    FDirty = true;
}

void TTerminalHost::Deliver(const THostMessage& M) {
    // A modal form takes all input; a click beside it finds no control of its own.
    TCustomForm* Form = FModals.empty() ? FForm : FModals.back();
    if (!Form) return;
    if (M.Target == THostMessage::Key) {
        Form->HostKey(M.Msg, M.KeyOrChar, M.Shift);
    } else if (M.Msg == WM_MOUSEWHEEL) {
        // The wheel message carries the keys in the low word and the wheel delta in the high word.
        Form->HostMouse(M.Msg, M.X, M.Y, MAKEWPARAM(M.Keys, M.WheelDelta));
    } else {
        Form->HostMouse(M.Msg, M.X, M.Y, M.Keys);
    }
}

void TTerminalHost::HandleMenu(const THostEvent& Event) {
    switch (FMenu->Handle(Event)) {
        case TMenuView::TOutcome::Stay:
            break;
        case TMenuView::TOutcome::Close:
            FMenu.reset();
            break;
        case TMenuView::TOutcome::Pick: {
            TMenuItem* Item = FMenu->Picked();
            // The item is fetched before its view goes, and the menu is closed before Click, which
            // may open another menu or run a modal loop that needs the input.
            FMenu.reset();
            Item->Click();
            break;
        }
    }
    FDirty = true;
}

void TTerminalHost::Dispatch(const THostEvent& Event, std::int64_t AtMs) {
    // Mouse moves neither dismiss the message nor are swallowed by it.
    const bool Input = Event.Kind != THostEventKind::MouseMove;
    if (!FMessage.empty() && Input) {
        // The key or click that dismisses the message does nothing else.
        FMessage.clear();
        FDirty = true;
        return;
    }
    try {
        if (FMenu) {
            HandleMenu(Event);
            return;
        }
        std::vector<THostMessage> Messages;
        FTranslator.Translate(Event, AtMs, Messages);
        for (const THostMessage& M : Messages) {
            Deliver(M);
            // The main form may be gone by now, so the remaining messages are dropped.
            if (FTerminated) return;
        }
    } catch (const Exception& E) {
        Failed(E);
    }
}

void TTerminalHost::Loop(const std::function<bool()>& Done) {
    std::vector<THostEvent> Events;
    while (!Done()) {
        if (OnIdle.Assigned()) {
            try {
                OnIdle(nullptr);
            } catch (const Exception& E) {
                Failed(E);
            }
        }
        if (FDirty) Paint();
        bool Resized = false;
        // Waits without limit unless the decoder holds an unfinished sequence; a resize or quit
        // signal wakes the read through the terminal's pipe.
        const std::string Bytes = FTerminal.Read(FDecoder.Pending() ? EscapeDelayMs : -1, Resized);
        if (FTerminal.QuitSignal()) {
            FTerminated = true;
            break;
        }
        const std::int64_t ArrivedMs = NowMs();
        // Comes before the events, so that they meet the controls at their new positions.
        if (Resized) Layout();
        Events.clear();
        // No bytes came to continue the sequence the decoder holds, so it must give out what it
        // has instead of waiting on.
        if (Bytes.empty() && FDecoder.Pending())
            FDecoder.Flush(Events);
        else
            FDecoder.Feed(Bytes, Events);
        for (const THostEvent& E : Events) {
            Dispatch(E, ArrivedMs);
            // Once the loop's condition is met, the later events of the same read are discarded.
            if (Done()) break;
        }
    }
}

void TTerminalHost::Run(TCustomForm* Form) {
    FForm = Form;
    FTerminated = false;
    // Needs FForm set, to size it, and precedes Show, so that a handler run by Show can already
    // open a modal form.
    Layout();
    try {
        FForm->Show();
    } catch (const Exception& E) {
        Failed(E);
    }
    Loop([&] { return FTerminated || !FForm; });
    FMenu.reset();
    FForm = nullptr;
}

}  // namespace tui
