// Turns host events into the window messages a native window system would send: key down,
// character and key up for a key; button down, double click, up and moves for the mouse on
// pixel coordinates; and key messages of Shift, Ctrl and Alt when the modifiers that mouse
// reports carry change.
#pragma once

#include <cstdint>
#include <vector>

#include <vcl/controls.h>

#include "tui/hostevent.h"

namespace tui {

struct THostMessage {
    enum TTarget : std::uint8_t { Mouse, Key } Target = Key;
    vcl::UINT Msg = vcl::WM_NULL;
    // Mouse messages: the pointer in screen pixels (the centre of its cell), the MK_ flags of
    // the buttons held and of Shift and Ctrl, and for WM_MOUSEWHEEL the delta (120 a notch).
    int X = 0;
    int Y = 0;
    vcl::WORD Keys = 0;
    int WheelDelta = 0;
    // Key messages: the virtual key (WM_KEYDOWN, WM_KEYUP) or the character (WM_CHAR), and the
    // modifiers held.
    vcl::WORD KeyOrChar = 0;
    vcl::TShiftState Shift;
};

class TMessageTranslator {
public:
    // Two presses of one button on one cell count as a double click when the second follows
    // within this time.
    static constexpr std::int64_t DoubleClickMs = 500;

    // Appends the messages for Event, which happened at NowMs (any monotonic clock).
    void Translate(const THostEvent& Event, std::int64_t NowMs, std::vector<THostMessage>& Out);

    // The modifiers as the last mouse report had them.
    TModifiers Modifiers() const { return FMods; }
    vcl::WORD ButtonsHeld() const { return FButtons; }

private:
    void SetModifiers(TModifiers Mods, std::vector<THostMessage>& Out);
    void TranslateKey(const THostEvent& Event, std::vector<THostMessage>& Out);
    void TranslateMouse(const THostEvent& Event, std::int64_t NowMs, std::vector<THostMessage>& Out);
    vcl::TShiftState ShiftState() const;
    vcl::WORD MouseKeys() const;

    TModifiers FMods;
    vcl::WORD FButtons = 0;  // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON
    THostButton FLastPress = THostButton::None;
    std::int64_t FLastPressMs = 0;
    int FLastColumn = -1;
    int FLastRow = -1;
};

}  // namespace tui
