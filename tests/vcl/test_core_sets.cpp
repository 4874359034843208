// Tests of TSet: bit n is member n, so a set's raw value is what other code and files exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vcl/sets.h"

using namespace vcl;

namespace {

// Eleven members in a 16-bit set, the shape of the tree's action set.
enum TStep : std::uint8_t { stNone, stOpen, stClose, stDrop, stCut, stCopy, stPaste, stMark, stClear, stRefresh, stNew };
using TSteps = TSet<TStep, std::uint16_t>;

TEST(Set, RawValueHasBitNForMemberN) {
    const std::vector<std::pair<TSteps, std::uint16_t>> Cases = {
        {TSteps{}, 0},
        {TSteps{stNone}, 1},
        {TSteps{stOpen, stClose}, 6},
        {TSteps{stDrop, stCut, stCopy}, 56},
        {TSteps{stMark, stRefresh}, 640},
        {TSteps{stNew}, 1024},
        {TSteps{stOpen, stOpen}, 2},
    };
    for (const auto& [Set, Raw] : Cases) {
        EXPECT_EQ(Set.Raw(), Raw);
        EXPECT_EQ(TSteps::FromRaw(Raw), Set);
    }
    static_assert(sizeof(TSteps) == sizeof(std::uint16_t));
}

TEST(Set, MembershipAndSetOperations) {
    TSteps S{stCut, stCopy};
    EXPECT_TRUE(S.Contains(stCut));
    EXPECT_FALSE(S.Contains(stPaste));
    S << stPaste >> stCut;
    EXPECT_EQ(S, (TSteps{stCopy, stPaste}));
    const TSteps T{stPaste, stNew};
    EXPECT_EQ(S + T, (TSteps{stCopy, stPaste, stNew}));
    EXPECT_EQ(S * T, TSteps{stPaste});
    EXPECT_EQ(S - T, TSteps{stCopy});
    S += T;
    S -= TSteps{stCopy};
    EXPECT_EQ(S, T);
    S *= TSteps{stNew};
    EXPECT_EQ(S, TSteps{stNew});
    S >> stNew;
    EXPECT_TRUE(S.Empty());
}

TEST(Set, MemberBeyondTheStorageStaysOut) {
    using TSmall = TSet<TStep, std::uint8_t>;
    TSmall S{stRefresh, stOpen};  // stRefresh is bit 9: no room in 8 bits
    EXPECT_EQ(S.Raw(), 2);
    EXPECT_FALSE(S.Contains(stRefresh));
}

}  // namespace
