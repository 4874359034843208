// Decoding of terminal input: keys, modifiers, mouse reports, and sequences split across reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_events.h"
#include "tui/inputdecoder.h"

using namespace tui;
using namespace tui::test;

namespace {

// Feeds raw terminal bytes to a TInputDecoder and compares the host events that come out. Decode
// is the path for complete input: a new decoder, one Feed, then Flush, which turns an escape still
// held back into events. The tables of key and mouse sequences run through it. The split-input
// tests drive a decoder by hand instead, because what it keeps between two Feed calls, and what
// Flush does with that, is their subject.
std::vector<THostEvent> Decode(std::string_view Bytes) {
    TInputDecoder D;
    std::vector<THostEvent> Out;
    D.Feed(Bytes, Out);
    D.Flush(Out);
    return Out;
}

struct TCase {
    const char* Name;
    // A std::string, because the CtrlSpace case is a single NUL byte, which a C string would take
    // as its end.
    std::string Bytes;
    std::vector<THostEvent> Expected;
};

class DecodeSequence : public testing::TestWithParam<TCase> {};

TEST_P(DecodeSequence, GivesTheEvents) { EXPECT_EQ(Decode(GetParam().Bytes), GetParam().Expected); }

using K = THostEventKind;
using B = THostButton;

// The modifier parameter of an escape sequence is 1 plus a bit mask of Shift 1, Alt 2 and Ctrl 4,
// so "1;5C" gives 5 - 1 = 4, Ctrl with Right. A control byte counts letters from 1, so \x11, which
// is 17, is Ctrl+Q. LoneEscape depends on the Flush in Decode, since an escape byte could also
// begin a longer sequence.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeSequence,
    testing::Values(TCase{"PlainText", "aZ ", {Char(U'a'), Char(U'Z'), Char(U' ')}},
                    TCase{"Utf8", "\xc3\xa4\xe2\x82\xac", {Char(U'\u00e4'), Char(U'\u20ac')}},
                    TCase{"EnterBothWays", "\r\n", {Key(TKey::Enter), Key(TKey::Enter)}},
                    TCase{"TabAndBackspace", "\t\x7f\x08", {Key(TKey::Tab), Key(TKey::Backspace), Key(TKey::Backspace)}},
                    TCase{"CtrlLetters", "\x01\x11", {Char(U'a', Ctrl), Char(U'q', Ctrl)}},
                    TCase{"CtrlSpace", std::string(1, '\0'), {Char(U' ', Ctrl)}},
                    TCase{"Arrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
                          {Key(TKey::Up), Key(TKey::Down), Key(TKey::Right), Key(TKey::Left)}},
                    TCase{"ApplicationArrows", "\x1bOA\x1bOD", {Key(TKey::Up), Key(TKey::Left)}},
                    TCase{"ModifiedArrows", "\x1b[1;2A\x1b[1;5C\x1b[1;3D",
                          {Key(TKey::Up, Shift), Key(TKey::Right, Ctrl), Key(TKey::Left, Alt)}},
                    TCase{"HomeEndBothForms", "\x1b[H\x1b[F\x1b[1~\x1b[4~",
                          {Key(TKey::Home), Key(TKey::End), Key(TKey::Home), Key(TKey::End)}},
                    TCase{"PagesInsertDelete", "\x1b[5~\x1b[6~\x1b[2~\x1b[3;2~",
                          {Key(TKey::PageUp), Key(TKey::PageDown), Key(TKey::Insert), Key(TKey::Delete, Shift)}},
                    TCase{"FunctionKeys", "\x1bOP\x1bOQ\x1b[15~\x1b[21~\x1b[24~",
                          {Key(TKey::F1), Key(TKey::F2), Key(TKey::F5), Key(TKey::F10), Key(TKey::F12)}},
                    TCase{"ShiftTab", "\x1b[Z", {Key(TKey::Tab, Shift)}},
                    TCase{"AltLetter", "\x1bx", {Char(U'x', Alt)}},
                    TCase{"LoneEscape", "\x1b", {Key(TKey::Escape)}},
                    TCase{"DoubleEscape", "\x1b\x1b", {Key(TKey::Escape), Key(TKey::Escape)}},
                    TCase{"UnknownSequenceIsDropped", "\x1b[?25hq", {Char(U'q')}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The first number of a report holds the button in its low two bits (0 left, 1 middle, 2 right, 3
// none), plus 4 for Shift, 8 for Alt, 16 for Ctrl and 32 for motion: 48 is 32 + 16 + 0, a left
// drag with Ctrl. Positions count from 1 in the report and from 0 in the event, so 10;5 becomes 9,
// 4. The legacy form adds 32 to each value: \x2a is 42, and 42 - 32 - 1 = 9. Its release does not
// say which button went up.
INSTANTIATE_TEST_SUITE_P(
    Mouse, DecodeSequence,
    testing::Values(
        TCase{"LeftPressAndRelease", "\x1b[<0;10;5M\x1b[<0;10;5m",
              {Mouse(K::MouseDown, B::Left, 9, 4), Mouse(K::MouseUp, B::Left, 9, 4)}},
        TCase{"RightAndMiddle", "\x1b[<2;1;1M\x1b[<1;3;2m",
              {Mouse(K::MouseDown, B::Right, 0, 0), Mouse(K::MouseUp, B::Middle, 2, 1)}},
        TCase{"Modifiers", "\x1b[<4;2;2M\x1b[<16;2;2M\x1b[<8;2;2M",
              {Mouse(K::MouseDown, B::Left, 1, 1, Shift), Mouse(K::MouseDown, B::Left, 1, 1, Ctrl),
               Mouse(K::MouseDown, B::Left, 1, 1, Alt)}},
        TCase{"DragWithButtonHeld", "\x1b[<32;4;3M\x1b[<48;5;3M",
              {Mouse(K::MouseMove, B::Left, 3, 2), Mouse(K::MouseMove, B::Left, 4, 2, Ctrl)}},
        TCase{"MoveWithoutButton", "\x1b[<35;7;8M", {Mouse(K::MouseMove, B::None, 6, 7)}},
        TCase{"LargeCoordinates", "\x1b[<0;300;120M", {Mouse(K::MouseDown, B::Left, 299, 119)}},
        TCase{"LegacyPressAndRelease", "\x1b[M\x20\x2a\x25\x1b[M\x23\x2a\x25",
              {Mouse(K::MouseDown, B::Left, 9, 4), Mouse(K::MouseUp, B::None, 9, 4)}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DecodeWheel, NotchesUpAndDown) {
    const auto Events = Decode("\x1b[<64;5;5M\x1b[<65;5;5M");
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Kind, K::Wheel);
    EXPECT_EQ(Events[0].WheelDelta, 1);
    EXPECT_EQ(Events[1].WheelDelta, -1);
}

// A read may end anywhere inside a sequence; the rest completes it on the next read.
TEST(DecodeSplitInput, EverySplitPointGivesTheSameEvents) {
    const std::string Bytes = "a\x1b[<0;12;7M\x1b[1;5A\xe2\x82\xac\x1bOQ";
    const auto Whole = Decode(Bytes);
    ASSERT_EQ(Whole.size(), 5u);
    // Both parts are non-empty at every cut. There is no Flush here, so a cut just after an escape
    // byte or inside the three-byte euro sign passes only if Feed holds the bytes back without
    // reporting them early.
    for (std::size_t Cut = 1; Cut < Bytes.size(); ++Cut) {
        TInputDecoder D;
        std::vector<THostEvent> Out;
        D.Feed(std::string_view(Bytes).substr(0, Cut), Out);
        D.Feed(std::string_view(Bytes).substr(Cut), Out);
        EXPECT_FALSE(D.Pending()) << "cut at " << Cut;
        EXPECT_EQ(Out, Whole) << "cut at " << Cut;
    }
}

TEST(DecodeSplitInput, AnUnfinishedSequenceWaitsUntilFlushed) {
    TInputDecoder D;
    std::vector<THostEvent> Out;
    D.Feed("\x1b[", Out);
    EXPECT_TRUE(Out.empty());
    EXPECT_TRUE(D.Pending());
    D.Flush(Out);
    EXPECT_FALSE(D.Pending());
    // Once flushed, the escape byte counts as Alt on the character after it, as in the AltLetter
    // case.
    EXPECT_EQ(Out, (std::vector<THostEvent>{Char(U'[', Alt)}));
}

TEST(DecodeSplitInput, AnEndlessSequenceIsGivenUp) {
    TInputDecoder D;
    std::vector<THostEvent> Out;
    D.Feed("\x1b[" + std::string(40, '1'), Out);
    // The x would be a valid final byte for the sequence, so a decoder still collecting would
    // swallow it. Seeing x alone shows that the sequence was abandoned during the first Feed and
    // that its digits were not passed on as typed characters.
    D.Feed("x", Out);
    EXPECT_EQ(Out, (std::vector<THostEvent>{Char(U'x')}));
}

}  // namespace
