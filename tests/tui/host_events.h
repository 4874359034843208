// Host events as the terminal decoder produces them, built in one line for the host's tests.
#pragma once

#include "tui/hostevent.h"

namespace tui::test {

inline THostEvent Key(TKey K, TModifiers M = {}) {
    THostEvent E;
    E.Key = K;
    E.Mods = M;
    return E;
}

inline THostEvent Char(char32_t C, TModifiers M = {}) {
    THostEvent E;
    E.Char = C;
    E.Mods = M;
    return E;
}

inline THostEvent Mouse(THostEventKind Kind, THostButton B, int Column, int Row, TModifiers M = {}) {
    THostEvent E;
    E.Kind = Kind;
    E.Button = B;
    E.Column = Column;
    E.Row = Row;
    E.Mods = M;
    return E;
}

inline constexpr TModifiers Shift{true, false, false};
inline constexpr TModifiers Alt{false, true, false};
inline constexpr TModifiers Ctrl{false, false, true};

}  // namespace tui::test
