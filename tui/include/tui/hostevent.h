// Input events as the terminal reports them, before they become window messages: keys with
// their modifiers, and mouse presses, releases, moves and wheel turns on character cells.
#pragma once

#include <cstdint>

namespace tui {

// Keys that are not characters. A key event with TKey::None carries a character instead.
enum class TKey : std::uint8_t {
    None,
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct TModifiers {
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
    constexpr bool operator==(const TModifiers&) const = default;
};

enum class THostButton : std::uint8_t { None, Left, Middle, Right };

enum class THostEventKind : std::uint8_t {
    Key,        // Key, or Char when Key is TKey::None
    MouseDown,  // Button went down at (Column, Row)
    MouseUp,    // Button went up
    MouseMove,  // the pointer moved; Button is the one held, or None
    Wheel,      // WheelDelta notches: positive away from the user
};

struct THostEvent {
    THostEventKind Kind = THostEventKind::Key;
    TKey Key = TKey::None;
    char32_t Char = 0;
    THostButton Button = THostButton::None;
    int WheelDelta = 0;
    int Column = 0;  // 0-based cell of the pointer
    int Row = 0;
    TModifiers Mods;

    constexpr bool operator==(const THostEvent&) const = default;
};

}  // namespace tui
