// Translation of host events into window messages.
#include "tui/messagetranslator.h"

namespace tui {

using namespace vcl;

namespace {

WORD VirtualKey(TKey Key) {
    switch (Key) {
        case TKey::Enter: return VK_RETURN;
        case TKey::Tab: return VK_TAB;
        case TKey::Backspace: return VK_BACK;
        case TKey::Escape: return VK_ESCAPE;
        case TKey::Up: return VK_UP;
        case TKey::Down: return VK_DOWN;
        case TKey::Left: return VK_LEFT;
        case TKey::Right: return VK_RIGHT;
        case TKey::Home: return VK_HOME;
        case TKey::End: return VK_END;
        case TKey::PageUp: return VK_PRIOR;
        case TKey::PageDown: return VK_NEXT;
        case TKey::Insert: return VK_INSERT;
        case TKey::Delete: return VK_DELETE;
        case TKey::None: return 0;
        default: return static_cast<WORD>(VK_F1 + (static_cast<int>(Key) - static_cast<int>(TKey::F1)));
    }
}

// The character a key types, 0 for none.
WORD KeyChar(TKey Key) {
    switch (Key) {
        case TKey::Enter: return '\r';
        case TKey::Tab: return '\t';
        case TKey::Backspace: return 8;
        case TKey::Escape: return 27;
        default: return 0;
    }
}

// The virtual key of a typed character: letters and digits are their upper-case codes.
WORD CharKey(char32_t C) {
    if (C >= U'a' && C <= U'z') return static_cast<WORD>(C - U'a' + 'A');
    if ((C >= U'A' && C <= U'Z') || (C >= U'0' && C <= U'9')) return static_cast<WORD>(C);
    if (C == U' ') return VK_SPACE;
    return 0;
}

std::string Utf8(char32_t C) {
    std::string S;
    if (C < 0x80) {
        S += static_cast<char>(C);
    } else if (C < 0x800) {
        S += static_cast<char>(0xC0 | (C >> 6));
        S += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        S += static_cast<char>(0xE0 | (C >> 12));
        S += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        S += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        S += static_cast<char>(0xF0 | (C >> 18));
        S += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        S += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        S += static_cast<char>(0x80 | (C & 0x3F));
    }
    return S;
}

WORD ButtonFlag(THostButton B) {
    switch (B) {
        case THostButton::Left: return MK_LBUTTON;
        case THostButton::Right: return MK_RBUTTON;
        case THostButton::Middle: return MK_MBUTTON;
        default: return 0;
    }
}

UINT ButtonMessage(THostButton B, bool Down, bool Double) {
    const UINT Base = B == THostButton::Left ? WM_LBUTTONDOWN : B == THostButton::Right ? WM_RBUTTONDOWN
                                                                                           : WM_MBUTTONDOWN;
    return Down ? (Double ? Base + 2 : Base) : Base + 1;
}

THostMessage KeyMessage(UINT Msg, WORD KeyOrChar, TShiftState Shift) {
    THostMessage M;
    M.Target = THostMessage::Key;
    M.Msg = Msg;
    M.KeyOrChar = KeyOrChar;
    M.Shift = Shift;
    return M;
}

}  // namespace

TShiftState TMessageTranslator::ShiftState() const {
    TShiftState S;
    if (FMods.Shift) S << ssShift;
    if (FMods.Ctrl) S << ssCtrl;
    if (FMods.Alt) S << ssAlt;
    return S;
}

WORD TMessageTranslator::MouseKeys() const {
    return static_cast<WORD>(FButtons | (FMods.Shift ? MK_SHIFT : 0) | (FMods.Ctrl ? MK_CONTROL : 0));
}

// Each modifier that changes goes down or up as a key of its own, with the shift state after
// the change, the way a keyboard reports it.
void TMessageTranslator::SetModifiers(TModifiers Mods, std::vector<THostMessage>& Out) {
    auto Change = [&](bool TModifiers::*Which, WORD Key) {
        if (FMods.*Which == Mods.*Which) return;
        FMods.*Which = Mods.*Which;
        Out.push_back(KeyMessage(FMods.*Which ? WM_KEYDOWN : WM_KEYUP, Key, ShiftState()));
    };
    Change(&TModifiers::Shift, VK_SHIFT);
    Change(&TModifiers::Ctrl, VK_CONTROL);
    Change(&TModifiers::Alt, VK_MENU);
}

void TMessageTranslator::Translate(const THostEvent& Event, std::int64_t NowMs, std::vector<THostMessage>& Out) {
    if (Event.Kind == THostEventKind::Key)
        TranslateKey(Event, Out);
    else
        TranslateMouse(Event, NowMs, Out);
}

// A terminal reports a key once, with the modifiers held at that moment: the key goes down,
// types its character and comes up, and modifiers that were not held already are released
// after it. A character beyond ASCII types its UTF-8 bytes, a WM_CHAR each, as the class
// library's text is UTF-8.
void TMessageTranslator::TranslateKey(const THostEvent& Event, std::vector<THostMessage>& Out) {
    const TModifiers Before = FMods;
    SetModifiers(Event.Mods, Out);
    WORD Key = 0;
    std::string Chars;
    if (Event.Key != TKey::None) {
        Key = VirtualKey(Event.Key);
        if (const WORD C = KeyChar(Event.Key)) Chars = static_cast<char>(C);
    } else {
        Key = CharKey(Event.Char);
        if (Event.Mods.Ctrl && Key >= 'A' && Key <= 'Z')
            Chars = static_cast<char>(Key - 'A' + 1);
        else
            Chars = Utf8(Event.Char);
    }
    if (Event.Mods.Alt) Chars.clear();  // Alt combinations are commands, not text
    if (Key) Out.push_back(KeyMessage(WM_KEYDOWN, Key, ShiftState()));
    for (const char C : Chars) Out.push_back(KeyMessage(WM_CHAR, static_cast<unsigned char>(C), ShiftState()));
    if (Key) Out.push_back(KeyMessage(WM_KEYUP, Key, ShiftState()));
    SetModifiers(Before, Out);
}

void TMessageTranslator::TranslateMouse(const THostEvent& Event, std::int64_t NowMs, std::vector<THostMessage>& Out) {
    SetModifiers(Event.Mods, Out);
    THostMessage M;
    M.Target = THostMessage::Mouse;
    M.X = Event.Column * CellWidth + CellWidth / 2;
    M.Y = Event.Row * CellHeight + CellHeight / 2;
    M.Shift = ShiftState();
    switch (Event.Kind) {
        case THostEventKind::MouseDown: {
            const bool Double = FLastPress == Event.Button && NowMs - FLastPressMs <= DoubleClickMs &&
                                FLastColumn == Event.Column && FLastRow == Event.Row;
            // The press after a double click starts a new count.
            FLastPress = Double ? THostButton::None : Event.Button;
            FLastPressMs = NowMs;
            FLastColumn = Event.Column;
            FLastRow = Event.Row;
            FButtons |= ButtonFlag(Event.Button);
            M.Msg = ButtonMessage(Event.Button, true, Double);
            break;
        }
        case THostEventKind::MouseUp: {
            // The legacy encoding does not say which button went up: all of them.
            const WORD Released = Event.Button == THostButton::None ? FButtons : ButtonFlag(Event.Button);
            for (THostButton B : {THostButton::Left, THostButton::Right, THostButton::Middle}) {
                if (!(Released & ButtonFlag(B)) || !(FButtons & ButtonFlag(B))) continue;
                FButtons = static_cast<WORD>(FButtons & ~ButtonFlag(B));
                THostMessage Up = M;
                Up.Msg = ButtonMessage(B, false, false);
                Up.Keys = MouseKeys();
                Out.push_back(Up);
            }
            return;
        }
        case THostEventKind::MouseMove:
            // A move report names the button held; trust it over what was seen before, so a
            // release the terminal never reported does not leave a button stuck.
            FButtons = ButtonFlag(Event.Button) ? static_cast<WORD>(FButtons | ButtonFlag(Event.Button)) : 0;
            M.Msg = WM_MOUSEMOVE;
            break;
        case THostEventKind::Wheel:
            M.Msg = WM_MOUSEWHEEL;
            M.WheelDelta = Event.WheelDelta * 120;
            break;
        case THostEventKind::Key:
            return;
    }
    M.Keys = MouseKeys();
    Out.push_back(M);
}

}  // namespace tui
