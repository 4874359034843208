// Window-system vocabulary: rectangles, packed mouse coordinates, shift states, scroll ranges
// through a handle, and the keyboard state.
#include <gtest/gtest.h>

#include "vcl/comctrls.h"

using namespace vcl;

namespace {

// Checks the geometry, message and scroll helpers by value: case tables first, each row run by a
// loop, then tree views reached only through their Handle. Key state set with SetKeyState outlives
// the call, so a test that presses a key releases it before it ends, or later tests would see it
// held.
struct PtCase {
    TPoint P;
    bool Inside;
};

TEST(PtInRect, LeftAndTopEdgesAreInsideRightAndBottomOutside) {
    const TRect R{10, 20, 30, 40};
    // The range is half-open: X from 10 to 29 and Y from 20 to 39. (29,39) is the last point
    // inside; (30,20) fails on X alone and (10,40) on Y alone.
    const PtCase Cases[] = {
        {{10, 20}, true},  {{29, 39}, true},  {{30, 20}, false}, {{10, 40}, false},
        {{9, 25}, false},  {{15, 19}, false}, {{20, 30}, true},  {{30, 40}, false},
    };
    for (const PtCase& C : Cases) EXPECT_EQ(PtInRect(R, C.P), C.Inside) << C.P.X << "," << C.P.Y;
    EXPECT_FALSE(PtInRect(TRect{5, 5, 5, 10}, {5, 6})) << "an empty rectangle holds no point";
}

TEST(IntersectRect, IsTheCommonPartOrEmpty) {
    EXPECT_EQ(IntersectRect({0, 0, 10, 10}, {5, 2, 20, 8}), (TRect{5, 2, 10, 8}));
    // The two share only the edge at X = 10, so the overlap runs from 10 to 10 and has no width.
    EXPECT_TRUE(IntersectRect({0, 0, 10, 10}, {10, 0, 20, 10}).IsEmpty());
}

TEST(MouseMessage, CarriesSignedClientCoordinates) {
    // -5 is stored in the low word as 0xFFFB; read back without its sign it would be 65531.
    const TMessage M{WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(-5, 300), 0};
    const TWMMouse W = TWMMouse::From(M);
    EXPECT_EQ(W.Msg, 516u);
    EXPECT_EQ(W.Keys, MK_RBUTTON | MK_SHIFT);
    EXPECT_EQ(W.XPos, -5);
    EXPECT_EQ(W.YPos, 300);
}

struct ShiftCase {
    WORD Keys;
    bool AltDown;
    TShiftState Expected;
};

TEST(KeysToShiftState, MapsButtonsAndModifiersAndTakesAltFromTheKeyboard) {
    const ShiftCase Cases[] = {
        {0, false, {}},
        {MK_LBUTTON, false, {ssLeft}},
        {MK_RBUTTON | MK_SHIFT, false, {ssRight, ssShift}},
        {MK_MBUTTON | MK_CONTROL, false, {ssMiddle, ssCtrl}},
        {MK_LBUTTON, true, {ssLeft, ssAlt}},
    };
    for (const ShiftCase& C : Cases) {
        // Set for every row, so Alt from an earlier row cannot leak into the next.
        SetKeyState(VK_MENU, C.AltDown);
        EXPECT_EQ(KeysToShiftState(C.Keys), C.Expected) << C.Keys;
    }
    SetKeyState(VK_MENU, false);
    EXPECT_EQ(ShiftStateToKeys({ssShift, ssCtrl, ssLeft}), MK_SHIFT | MK_CONTROL | MK_LBUTTON);
}

TEST(KeyboardState, FollowsWhatTheHostReports) {
    SetKeyState(VK_CONTROL, true);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(KeyboardStateToShiftState(), TShiftState{ssCtrl});
    SetKeyState(VK_CONTROL, false);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetKeyState(1000), 0) << "keys beyond the table are never down";
}

TEST(GetScrollRange, GivesNothingForANullHandleOrAWindowWithoutBars) {
    // Starting from 7 shows that the outputs are overwritten even when the call returns false.
    int Min = 7, Max = 7;
    EXPECT_FALSE(GetScrollRange(nullptr, SB_VERT, &Min, &Max));
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, 0);
    TTreeView Tree(nullptr);
    Min = Max = 7;
    EXPECT_FALSE(GetScrollRange(Tree.Handle, SB_HORZ, &Min, &Max));
    EXPECT_EQ(Min, Max) << "nothing to scroll";
}

TEST(SendMessage, ReachesTheControlBehindTheHandle) {
    TTreeView Tree(nullptr);
    Tree.SetBounds(0, 0, 80, 32);
    for (int I = 0; I < 10; ++I) Tree.Items->Add(nullptr, "n");
    SendMessage(Tree.Handle, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(GetScrollPos(Tree.Handle, SB_VERT), 1);
}

}  // namespace
