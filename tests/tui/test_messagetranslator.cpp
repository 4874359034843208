// Host events become the window messages of a native window system: keys, buttons, double
// clicks, drags, and modifier keys that only mouse reports carry.
#include <gtest/gtest.h>

#include <vector>

#include "host_events.h"
#include "tui/messagetranslator.h"

using namespace tui;
using namespace vcl;
using namespace tui::test;

namespace {

// Feeds host events to a TMessageTranslator and compares the window messages it appends. Press,
// Release and Move build the mouse events; Run translates one event and reduces each resulting
// message to a TSeen, so that a whole sequence compares in one line. The translator remembers held
// buttons, modifiers and the last click from one event to the next, so the order of the Run calls
// within a test matters. Key events go through a table of their own, where each case starts with a
// new translator.
THostEvent Press(THostButton B, int Column, int Row, TModifiers M = {}) {
    return Mouse(THostEventKind::MouseDown, B, Column, Row, M);
}
THostEvent Release(THostButton B, int Column, int Row, TModifiers M = {}) {
    return Mouse(THostEventKind::MouseUp, B, Column, Row, M);
}
THostEvent Move(THostButton Held, int Column, int Row, TModifiers M = {}) {
    return Mouse(THostEventKind::MouseMove, Held, Column, Row, M);
}

// What a message says, in one comparable line.
struct TSeen {
    UINT Msg;
    int A;  // mouse: X; keys: the key or character
    int B;  // mouse: Y; keys: the shift state's bits
    int Keys;
    bool operator==(const TSeen&) const = default;
};

// GoogleTest prints mismatches through this operator. The message number is in hex, and std::dec
// restores the stream for the fields after it.
std::ostream& operator<<(std::ostream& S, const TSeen& M) {
    return S << "{0x" << std::hex << M.Msg << std::dec << ", " << M.A << ", " << M.B << ", " << M.Keys << "}";
}

class Translator : public testing::Test {
protected:
    // Out is new for each call while T lives as long as the fixture, so the result holds just this
    // event's messages, translated in the state that earlier calls left. At is the event's time in
    // milliseconds and matters for double clicks alone, so other tests leave it at 0. Wheel deltas
    // have no place in TSeen.
    std::vector<TSeen> Run(const THostEvent& E, std::int64_t At = 0) {
        std::vector<THostMessage> Out;
        T.Translate(E, At, Out);
        std::vector<TSeen> Seen;
        for (const auto& M : Out)
            Seen.push_back(M.Target == THostMessage::Mouse ? TSeen{M.Msg, M.X, M.Y, M.Keys}
                                                           : TSeen{M.Msg, M.KeyOrChar, M.Shift.Raw(), 0});
        return Seen;
    }
    static int Bits(TShiftState S) { return S.Raw(); }
    TMessageTranslator T;
};

TEST_F(Translator, APressLandsOnTheCentreOfItsCell) {
    // A cell is 8 by 16 pixels, so column 3, row 2 has its centre at 3*8 + 4 = 28 and 2*16 + 8 =
    // 40.
    EXPECT_EQ(Run(Press(THostButton::Left, 3, 2)), (std::vector<TSeen>{{WM_LBUTTONDOWN, 28, 40, MK_LBUTTON}}));
    EXPECT_EQ(Run(Release(THostButton::Left, 3, 2)), (std::vector<TSeen>{{WM_LBUTTONUP, 28, 40, 0}}));
}

TEST_F(Translator, RightAndMiddleButtons) {
    EXPECT_EQ(Run(Press(THostButton::Right, 0, 0)), (std::vector<TSeen>{{WM_RBUTTONDOWN, 4, 8, MK_RBUTTON}}));
    // The right button is still down from the line before, so its flag appears here too. The
    // release that follows carries what remains held, the middle button.
    EXPECT_EQ(Run(Press(THostButton::Middle, 0, 0)),
              (std::vector<TSeen>{{WM_MBUTTONDOWN, 4, 8, MK_RBUTTON | MK_MBUTTON}}));
    EXPECT_EQ(Run(Release(THostButton::Right, 0, 0)), (std::vector<TSeen>{{WM_RBUTTONUP, 4, 8, MK_MBUTTON}}));
}

TEST_F(Translator, SecondPressOnTheSameCellInTimeIsADoubleClick) {
    Run(Press(THostButton::Left, 5, 5), 1000);
    Run(Release(THostButton::Left, 5, 5), 1050);
    EXPECT_EQ(Run(Press(THostButton::Left, 5, 5), 1200)[0].Msg, WM_LBUTTONDBLCLK);
    Run(Release(THostButton::Left, 5, 5), 1250);
    // This press comes 100 ms after the double click on the same cell, so time and place would
    // allow another one; the double click has to clear the remembered press.
    EXPECT_EQ(Run(Press(THostButton::Left, 5, 5), 1300)[0].Msg, WM_LBUTTONDOWN) << "a third press starts anew";
}

TEST_F(Translator, TooLateOrElsewhereIsNoDoubleClick) {
    Run(Press(THostButton::Left, 5, 5), 1000);
    Run(Release(THostButton::Left, 5, 5), 1010);
    // Taken from the translator's own limit, so the test stays one millisecond past it if the
    // limit changes.
    EXPECT_EQ(Run(Press(THostButton::Left, 5, 5), 1000 + TMessageTranslator::DoubleClickMs + 1)[0].Msg,
              WM_LBUTTONDOWN);
    Run(Release(THostButton::Left, 5, 5), 1600);
    EXPECT_EQ(Run(Press(THostButton::Left, 6, 5), 1700)[0].Msg, WM_LBUTTONDOWN);
    Run(Release(THostButton::Left, 6, 5), 1710);
    // Same cell and 20 ms after the left press, so the different button is all that prevents a
    // double click.
    EXPECT_EQ(Run(Press(THostButton::Right, 6, 5), 1720)[0].Msg, WM_RBUTTONDOWN);
}

TEST_F(Translator, MovesWithAndWithoutAButton) {
    EXPECT_EQ(Run(Move(THostButton::None, 1, 1)), (std::vector<TSeen>{{WM_MOUSEMOVE, 12, 24, 0}}));
    Run(Press(THostButton::Left, 1, 1));
    EXPECT_EQ(Run(Move(THostButton::Left, 2, 1)), (std::vector<TSeen>{{WM_MOUSEMOVE, 20, 24, MK_LBUTTON}}));
    // A move without a button after a release the terminal never reported frees the button.
    EXPECT_EQ(Run(Move(THostButton::None, 3, 1)), (std::vector<TSeen>{{WM_MOUSEMOVE, 28, 24, 0}}));
    // The button is forgotten without a WM_LBUTTONUP; the move is the single message sent.
    EXPECT_EQ(T.ButtonsHeld(), 0);
}

TEST_F(Translator, CtrlPressedDuringADragBecomesKeyDownAndKeyUpOfCtrl) {
    Run(Press(THostButton::Left, 1, 1));
    // The move report is the first sign that Ctrl is down, so the key message has to come ahead of
    // the move it belongs to. Its shift state already includes Ctrl, while the matching WM_KEYUP
    // below no longer does.
    const auto Down = Run(Move(THostButton::Left, 2, 1, Ctrl));
    ASSERT_EQ(Down.size(), 2u);
    EXPECT_EQ(Down[0], (TSeen{WM_KEYDOWN, VK_CONTROL, Bits({ssCtrl}), 0}));
    EXPECT_EQ(Down[1], (TSeen{WM_MOUSEMOVE, 20, 24, MK_LBUTTON | MK_CONTROL}));
    const auto Up = Run(Move(THostButton::Left, 3, 1));
    ASSERT_EQ(Up.size(), 2u);
    EXPECT_EQ(Up[0], (TSeen{WM_KEYUP, VK_CONTROL, 0, 0}));
}

TEST_F(Translator, ShiftClickSendsShiftDownBeforeThePress) {
    const auto Seen = Run(Press(THostButton::Left, 0, 0, Shift));
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[0], (TSeen{WM_KEYDOWN, VK_SHIFT, Bits({ssShift}), 0}));
    EXPECT_EQ(Seen[1], (TSeen{WM_LBUTTONDOWN, 4, 8, MK_LBUTTON | MK_SHIFT}));
}

TEST_F(Translator, LegacyReleaseFreesEveryHeldButton) {
    Run(Press(THostButton::Left, 0, 0));
    Run(Press(THostButton::Right, 0, 0));
    const auto Seen = Run(Release(THostButton::None, 0, 0));
    // The buttons go up one after the other, and each message lists those still down after it: the
    // left release still shows the right button, the right release shows none.
    EXPECT_EQ(Seen, (std::vector<TSeen>{{WM_LBUTTONUP, 4, 8, MK_RBUTTON}, {WM_RBUTTONUP, 4, 8, 0}}));
}

TEST_F(Translator, WheelNotchesAre120Each) {
    // Press sets the position and modifiers, and the kind is then overwritten. The messages are
    // read directly instead of through Run, which would drop the wheel delta.
    THostEvent E = Press(THostButton::None, 0, 0);
    E.Kind = THostEventKind::Wheel;
    E.WheelDelta = -1;
    std::vector<THostMessage> Out;
    T.Translate(E, 0, Out);
    ASSERT_EQ(Out.size(), 1u);
    EXPECT_EQ(Out[0].Msg, WM_MOUSEWHEEL);
    EXPECT_EQ(Out[0].WheelDelta, -120);
}

struct TKeyCase {
    const char* Name;
    THostEvent Event;
    std::vector<TSeen> Expected;
};

class TranslateKey : public testing::TestWithParam<TKeyCase> {};

TEST_P(TranslateKey, GivesDownCharUp) {
    TMessageTranslator T;
    std::vector<THostMessage> Out;
    T.Translate(GetParam().Event, 0, Out);
    std::vector<TSeen> Seen;
    // A key event yields no mouse messages, so every message is read by its key fields and the
    // mouse flags are set to 0, as in the table.
    for (const auto& M : Out) Seen.push_back({M.Msg, M.KeyOrChar, M.Shift.Raw(), 0});
    EXPECT_EQ(Seen, GetParam().Expected);
    // Unlike a mouse report, which leaves Shift or Ctrl down until a later report lacks it, a key
    // event has to release its own modifiers.
    EXPECT_EQ(T.Modifiers(), TModifiers{}) << "a key's modifiers do not stay down after it";
}

const int S = TShiftState{ssShift}.Raw();
const int C = TShiftState{ssCtrl}.Raw();

// Key messages carry the upper-case key code and WM_CHAR the typed character, hence 'Q' around
// 'q'. Punctuation and non-ASCII characters produce WM_CHAR alone, one message per UTF-8 byte:
// U+6771 becomes E6, 9D, B1. Arrows and function keys produce no WM_CHAR. A modifier encloses the
// whole key, going down first and up last, and its bit is set in every message except its own
// WM_KEYUP. Ctrl+C types 3, the letter's place in the alphabet.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateKey,
    testing::Values(
        TKeyCase{"Letter", Char(U'q'), {{WM_KEYDOWN, 'Q', 0, 0}, {WM_CHAR, 'q', 0, 0}, {WM_KEYUP, 'Q', 0, 0}}},
        TKeyCase{"Space", Char(U' '), {{WM_KEYDOWN, VK_SPACE, 0, 0}, {WM_CHAR, ' ', 0, 0}, {WM_KEYUP, VK_SPACE, 0, 0}}},
        TKeyCase{"Punctuation", Char(U'+'), {{WM_CHAR, '+', 0, 0}}},
        TKeyCase{"NonAsciiTypesItsUtf8Bytes", Char(U'\u00e4'), {{WM_CHAR, 0xC3, 0, 0}, {WM_CHAR, 0xA4, 0, 0}}},
        TKeyCase{"WideCharacterTypesItsUtf8Bytes", Char(U'\u6771'),
                 {{WM_CHAR, 0xE6, 0, 0}, {WM_CHAR, 0x9D, 0, 0}, {WM_CHAR, 0xB1, 0, 0}}},
        TKeyCase{"Enter", Key(TKey::Enter),
                 {{WM_KEYDOWN, VK_RETURN, 0, 0}, {WM_CHAR, '\r', 0, 0}, {WM_KEYUP, VK_RETURN, 0, 0}}},
        TKeyCase{"Arrow", Key(TKey::Down), {{WM_KEYDOWN, VK_DOWN, 0, 0}, {WM_KEYUP, VK_DOWN, 0, 0}}},
        TKeyCase{"FunctionKey", Key(TKey::F10), {{WM_KEYDOWN, VK_F10, 0, 0}, {WM_KEYUP, VK_F10, 0, 0}}},
        TKeyCase{"ShiftArrow", Key(TKey::Up, Shift),
                 {{WM_KEYDOWN, VK_SHIFT, S, 0},
                  {WM_KEYDOWN, VK_UP, S, 0},
                  {WM_KEYUP, VK_UP, S, 0},
                  {WM_KEYUP, VK_SHIFT, 0, 0}}},
        TKeyCase{"CtrlLetterTypesItsControlCode", Char(U'c', Ctrl),
                 {{WM_KEYDOWN, VK_CONTROL, C, 0},
                  {WM_KEYDOWN, 'C', C, 0},
                  {WM_CHAR, 3, C, 0},
                  {WM_KEYUP, 'C', C, 0},
                  {WM_KEYUP, VK_CONTROL, 0, 0}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
