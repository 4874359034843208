// Decoding of terminal input bytes into host events.
#include "tui/inputdecoder.h"

#include <array>
#include <charconv>

namespace tui {

namespace {

constexpr char ESC = '\x1b';
// A sequence longer than this without its final byte is garbage, not a sequence still arriving.
constexpr std::size_t MaxSequence = 32;

THostEvent KeyEvent(TKey Key, TModifiers Mods = {}) {
    THostEvent E;
    E.Key = Key;
    E.Mods = Mods;
    return E;
}

THostEvent CharEvent(char32_t Char, TModifiers Mods = {}) {
    THostEvent E;
    E.Char = Char;
    E.Mods = Mods;
    return E;
}

// The modifier parameter of a key sequence: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
TModifiers KeyModifiers(int Param) {
    const int Bits = Param > 1 ? Param - 1 : 0;
    return {(Bits & 1) != 0, (Bits & (2 | 8)) != 0, (Bits & 4) != 0};
}

// Splits "1;5" into numbers; an empty parameter counts as 0.
std::vector<int> Params(std::string_view Text) {
    std::vector<int> Result;
    std::size_t Start = 0;
    while (Start <= Text.size()) {
        std::size_t End = Text.find(';', Start);
        if (End == std::string_view::npos) End = Text.size();
        int Value = 0;
        std::from_chars(Text.data() + Start, Text.data() + End, Value);
        Result.push_back(Value);
        Start = End + 1;
    }
    return Result;
}

// The key of a "CSI n ~" sequence, TKey::None when n names none.
TKey TildeKey(int N) {
    switch (N) {
        case 1: case 7: return TKey::Home;
        case 2: return TKey::Insert;
        case 3: return TKey::Delete;
        case 4: case 8: return TKey::End;
        case 5: return TKey::PageUp;
        case 6: return TKey::PageDown;
        case 11: return TKey::F1;
        case 12: return TKey::F2;
        case 13: return TKey::F3;
        case 14: return TKey::F4;
        case 15: return TKey::F5;
        case 17: return TKey::F6;
        case 18: return TKey::F7;
        case 19: return TKey::F8;
        case 20: return TKey::F9;
        case 21: return TKey::F10;
        case 23: return TKey::F11;
        case 24: return TKey::F12;
        default: return TKey::None;
    }
}

// The key of the final letter of a CSI or SS3 sequence, TKey::None when it names none.
TKey LetterKey(char Final) {
    switch (Final) {
        case 'A': return TKey::Up;
        case 'B': return TKey::Down;
        case 'C': return TKey::Right;
        case 'D': return TKey::Left;
        case 'H': return TKey::Home;
        case 'F': return TKey::End;
        case 'M': return TKey::Enter;  // keypad Enter in application mode (SS3 only)
        case 'P': return TKey::F1;
        case 'Q': return TKey::F2;
        case 'R': return TKey::F3;
        case 'S': return TKey::F4;
        default: return TKey::None;
    }
}

THostButton ButtonOf(int Low) {
    static constexpr std::array<THostButton, 4> Buttons{THostButton::Left, THostButton::Middle,
                                                         THostButton::Right, THostButton::None};
    return Buttons[static_cast<std::size_t>(Low & 3)];
}

// A mouse report's button byte: low bits the button (3: none), 4 Shift, 8 Meta, 16 Ctrl,
// 32 motion, 64 wheel. Released tells an SGR release; the legacy encoding reports a release
// as button 3 and cannot say which button went up.
bool MouseEvent(int Code, int Column, int Row, bool Released, THostEvent& E) {
    E.Mods = {(Code & 4) != 0, (Code & 8) != 0, (Code & 16) != 0};
    E.Column = Column > 0 ? Column - 1 : 0;
    E.Row = Row > 0 ? Row - 1 : 0;
    const int Low = Code & 3;
    if (Code & 64) {
        if (Released || Low > 1) return false;  // horizontal wheels are not reported
        E.Kind = THostEventKind::Wheel;
        E.WheelDelta = Low == 0 ? 1 : -1;
    } else if (Code & 32) {
        E.Kind = THostEventKind::MouseMove;
        E.Button = ButtonOf(Low);
    } else if (Released || Low == 3) {
        E.Kind = THostEventKind::MouseUp;
        E.Button = Released ? ButtonOf(Low) : THostButton::None;
    } else {
        E.Kind = THostEventKind::MouseDown;
        E.Button = ButtonOf(Low);
    }
    return true;
}

// The length of the UTF-8 sequence that starts with Lead, 0 for a byte that starts none.
std::size_t Utf8Length(unsigned char Lead) {
    if (Lead < 0x80) return 1;
    if ((Lead & 0xE0) == 0xC0) return 2;
    if ((Lead & 0xF0) == 0xE0) return 3;
    if ((Lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

void TInputDecoder::Feed(std::string_view Bytes, std::vector<THostEvent>& Out) {
    FBuffer.append(Bytes);
    std::string_view In = FBuffer;
    while (!In.empty()) {
        std::size_t Used = 0;
        if (DecodeOne(In, Used, Out) == TStep::NeedMore) break;
        In.remove_prefix(Used);
    }
    FBuffer.erase(0, FBuffer.size() - In.size());
}

void TInputDecoder::Flush(std::vector<THostEvent>& Out) {
    if (FBuffer.empty()) return;
    std::string Rest;
    Rest.swap(FBuffer);
    std::string_view In = Rest;
    if (In[0] == ESC) {
        if (In.size() == 2) {
            Out.push_back(CharEvent(static_cast<unsigned char>(In[1]), {false, true, false}));
            return;
        }
        Out.push_back(KeyEvent(TKey::Escape));
        In.remove_prefix(1);
    }
    // What is left cannot start a sequence any more; a cut-off UTF-8 character is dropped.
    while (!In.empty()) {
        std::size_t Used = 0;
        if (In[0] == ESC || DecodeOne(In, Used, Out) == TStep::NeedMore) Used = 1;
        In.remove_prefix(Used);
    }
}

TInputDecoder::TStep TInputDecoder::DecodeOne(std::string_view In, std::size_t& Used,
                                              std::vector<THostEvent>& Out) const {
    const auto B = static_cast<unsigned char>(In[0]);
    if (B == 0x1b) {
        if (In.size() < 2) return TStep::NeedMore;
        const char C = In[1];
        if (C == '[') {
            if (In.size() < 3) return TStep::NeedMore;
            if (In[2] == 'M') {  // legacy mouse: ESC [ M b x y, each byte offset by 32
                if (In.size() < 6) return TStep::NeedMore;
                Used = 6;
                THostEvent E;
                if (MouseEvent(static_cast<unsigned char>(In[3]) - 32, static_cast<unsigned char>(In[4]) - 32,
                               static_cast<unsigned char>(In[5]) - 32, false, E))
                    Out.push_back(E);
                return TStep::Done;
            }
            // ESC [ parameters intermediates final; "<" starts an SGR mouse report.
            std::size_t I = 2;
            while (I < In.size() && In[I] >= 0x30 && In[I] <= 0x3F) ++I;
            while (I < In.size() && In[I] >= 0x20 && In[I] <= 0x2F) ++I;
            if (I == In.size()) {
                if (In.size() < MaxSequence) return TStep::NeedMore;
                Used = In.size();
                return TStep::Done;
            }
            const char Final = In[I];
            Used = I + 1;
            if (Final < 0x40 || Final > 0x7E) {  // malformed: drop what was read before it
                Used = I;
                return TStep::Done;
            }
            std::string_view ParamText = In.substr(2, I - 2);
            if (!ParamText.empty() && ParamText[0] == '<') {
                const auto P = Params(ParamText.substr(1));
                THostEvent E;
                if ((Final == 'M' || Final == 'm') && P.size() == 3 && MouseEvent(P[0], P[1], P[2], Final == 'm', E))
                    Out.push_back(E);
                return TStep::Done;
            }
            const auto P = Params(ParamText);
            const TModifiers Mods = KeyModifiers(P.size() > 1 ? P[1] : 0);
            TKey Key = TKey::None;
            if (Final == '~')
                Key = TildeKey(P[0]);
            else if (Final == 'Z')
                Out.push_back(KeyEvent(TKey::Tab, {true, false, false}));
            else if (Final != 'M')
                Key = LetterKey(Final);
            if (Key != TKey::None) Out.push_back(KeyEvent(Key, Mods));
            return TStep::Done;
        }
        if (C == 'O') {  // SS3: ESC O letter, application-mode cursor keys and F1 to F4
            if (In.size() < 3) return TStep::NeedMore;
            Used = 3;
            if (const TKey Key = LetterKey(In[2]); Key != TKey::None) Out.push_back(KeyEvent(Key));
            return TStep::Done;
        }
        if (C == ESC) {
            Used = 1;
            Out.push_back(KeyEvent(TKey::Escape));
            return TStep::Done;
        }
        // ESC before a key is that key with Alt.
        std::vector<THostEvent> Inner;
        std::size_t InnerUsed = 0;
        if (DecodeOne(In.substr(1), InnerUsed, Inner) == TStep::NeedMore) return TStep::NeedMore;
        Used = 1 + InnerUsed;
        for (THostEvent& E : Inner) {
            E.Mods.Alt = true;
            Out.push_back(E);
        }
        return TStep::Done;
    }
    Used = 1;
    switch (B) {
        case 0x00: Out.push_back(CharEvent(U' ', {false, false, true})); return TStep::Done;
        case 0x08: case 0x7f: Out.push_back(KeyEvent(TKey::Backspace)); return TStep::Done;
        case 0x09: Out.push_back(KeyEvent(TKey::Tab)); return TStep::Done;
        case 0x0a: case 0x0d: Out.push_back(KeyEvent(TKey::Enter)); return TStep::Done;
        default: break;
    }
    if (B < 0x1b) {
        Out.push_back(CharEvent(U'a' + (B - 1), {false, false, true}));
        return TStep::Done;
    }
    if (B < 0x20) {  // Ctrl with \ ] ^ _
        Out.push_back(CharEvent(static_cast<char32_t>(B + 0x40), {false, false, true}));
        return TStep::Done;
    }
    const std::size_t Length = Utf8Length(B);
    if (Length == 0) return TStep::Done;  // a stray continuation byte
    if (In.size() < Length) return TStep::NeedMore;
    char32_t Code = Length == 1 ? B : (B & (0x7F >> Length));
    for (std::size_t I = 1; I < Length; ++I) {
        const auto Next = static_cast<unsigned char>(In[I]);
        if ((Next & 0xC0) != 0x80) return TStep::Done;  // broken sequence: drop its lead byte
        Code = (Code << 6) | (Next & 0x3F);
    }
    Used = Length;
    Out.push_back(CharEvent(Code));
    return TStep::Done;
}

}  // namespace tui
