// The class library's window system in a terminal: shows one form filling the screen, paints
// it on character cells, turns the terminal's keys and mouse reports into window messages for
// the form, shows popup menus at the pointer, and lays the form out again when the terminal
// is resized.
//
//     tui::TTerminal Terminal;              // takes the terminal over; restores it in every case
//     tui::TTerminalHost Host(Terminal);    // becomes the window host
//     Host.Run(Form);                       // until Host.Terminate()
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vcl/charcanvas.h>
#include <vcl/forms.h>

#include "tui/inputdecoder.h"
#include "tui/menuview.h"
#include "tui/messagetranslator.h"
#include "tui/screenpainter.h"
#include "tui/terminal.h"

namespace tui {

using TExceptionEvent = vcl::TEvent<void(vcl::TObject* Sender, const vcl::Exception& E)>;

class TTerminalHost : public vcl::TWindowHost {
public:
    // How long the rest of a key sequence may take to arrive before what came is taken as
    // typed keys (a lone Escape).
    static constexpr int EscapeDelayMs = 40;

    explicit TTerminalHost(TTerminal& Terminal);
    // Gives the window host back to the one installed before.
    ~TTerminalHost() override;
    TTerminalHost(const TTerminalHost&) = delete;
    TTerminalHost& operator=(const TTerminalHost&) = delete;

    // Shows Form over the whole screen (one cell is CellWidth by CellHeight pixels) and works
    // its input until Terminate is called or a signal asks the program to end
    // (TTerminal::QuitSignal).
    void Run(vcl::TCustomForm* Form);
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

    // An exception that an input handler let through; EAbort is swallowed. Without a handler
    // the message is shown in a box until the next key or click.
    TExceptionEvent OnException;
    // Runs once all input that has arrived is handled, before the screen is painted: where an
    // application brings what it shows up to date.
    vcl::TNotifyEvent OnIdle;
    // Whether the terminal shows UTF-8; without it lines are drawn with ASCII characters.
    bool Unicode() const { return !FAsciiLines; }

    void Invalidate(vcl::TControl* Control) override;
    void Update(vcl::TControl* Control) override;
    void ShowPopupMenu(vcl::TPopupMenu* Menu, int X, int Y) override;
    void ComponentDestroyed(vcl::TComponent* Component) override;
    // The modal form in the middle of the screen over the others, taking all input, until its
    // ModalResult is set, it is destroyed, or the loop ends (Terminate, a quit signal).
    int ShowModal(vcl::TCustomForm* Form) override;

private:
    // Handles input and paints until Done says so.
    void Loop(const std::function<bool()>& Done);
    void PlaceModal(vcl::TCustomForm& Form);
    void Layout();
    void Paint();
    void PaintMessage(vcl::TCanvas& Canvas) const;
    // AtMs: when the event arrived; double clicks are timed by arrival, not by how long the
    // handling of the events before took.
    void Dispatch(const THostEvent& Event, std::int64_t AtMs);
    void Deliver(const THostMessage& Message);
    void HandleMenu(const THostEvent& Event);
    void Failed(const vcl::Exception& E);
    static std::int64_t NowMs();

    TTerminal& FTerminal;
    vcl::TWindowHost* FPrevious;
    vcl::TCustomForm* FForm = nullptr;
    std::unique_ptr<vcl::TCharCanvas> FCanvas;
    TScreenPainter FPainter;
    TInputDecoder FDecoder;
    TMessageTranslator FTranslator;
    std::unique_ptr<TMenuView> FMenu;
    std::vector<vcl::TCustomForm*> FModals;  // shown by ShowModal, the topmost last
    vcl::AnsiString FMessage;  // shown in a box until the next input
    bool FAsciiLines = false;
    bool FDirty = true;
    bool FPainting = false;
    bool FTerminated = false;
};

}  // namespace tui
