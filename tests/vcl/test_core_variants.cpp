// Tests of Variant: types, conversions and their errors, comparison, variant arrays and dates.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "vcl/variants.h"

using namespace vcl;

namespace {

// Empty and Null are two different states: a default variant has no value yet, while Null is a
// value of its own. The two "text" rows show that a literal and an AnsiString end up as the same
// type.
TEST(Variant, EachValueKeepsItsType) {
    const std::vector<std::pair<Variant, TVarType>> Cases = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(5), varInteger},
        {Variant(std::int64_t{5}), varInt64},
        {Variant(1.5), varDouble},
        {Variant("text"), varString},
        {Variant(AnsiString("text")), varString},
        {Variant(EncodeDate(2024, 2, 29)), varDate},
        {VarArrayCreate(0, 1), varArray},
    };
    for (std::size_t I = 0; I < Cases.size(); ++I) EXPECT_EQ(Cases[I].first.VarType(), Cases[I].second) << "case " << I;
    EXPECT_TRUE(VarIsNull(Variant::Null()));
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_FALSE(VarIsNull(Variant()));
}

// The conversions work on the value, not on the type: a date at midnight prints without a time,
// and an Int64 converts to Integer when the number fits. True becomes -1 as a number but "True" as
// text.
TEST(Variant, ConvertsBetweenTypes) {
    const TDateTime Leap = EncodeDateTime(2024, 2, 29, 13, 5, 9);
    EXPECT_EQ(Variant(42).AsString(), "42");
    EXPECT_EQ(Variant(std::int64_t{-9000000000}).AsString(), "-9000000000");
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant(EncodeDate(2024, 2, 29)).AsString(), "2024-02-29");
    EXPECT_EQ(Variant(Leap).AsString(), "2024-02-29 13:05:09");

    const std::vector<std::pair<Variant, std::int32_t>> Integers = {
        {Variant(" 42 "), 42}, {Variant(2.5), 2}, {Variant(3.5), 4},  // halves round to even
        {Variant(-2.5), -2}, {Variant(true), -1}, {Variant(false), 0}, {Variant(), 0},
        {Variant(std::int64_t{2147483647}), 2147483647},
    };
    for (const auto& [V, Expected] : Integers) EXPECT_EQ(V.AsInteger(), Expected) << V.AsString();

    EXPECT_EQ(Variant("2.25").AsDouble(), 2.25);
    EXPECT_EQ(Variant(std::int64_t{1} << 40).AsDouble(), 1099511627776.0);
    EXPECT_EQ(Variant("9000000000").AsInt64(), 9000000000);

    // As text, the words are accepted in either case along with the digits 1 and 0. As a number,
    // anything other than zero counts as true, and an empty variant is false.
    const std::vector<std::pair<Variant, bool>> Booleans = {
        {Variant("true"), true}, {Variant("FALSE"), false}, {Variant("1"), true}, {Variant("0"), false},
        {Variant(0.0), false},   {Variant(7), true},        {Variant(), false},
    };
    for (const auto& [V, Expected] : Booleans) EXPECT_EQ(V.AsBoolean(), Expected) << V.AsString();

    EXPECT_EQ(Variant("2024-02-29 13:05:09").AsDateTime(), Leap);
    // A date as a number is its day count with the time as the fraction, so no rounding is
    // involved and the comparison can be exact.
    EXPECT_EQ(Variant(Leap).AsDouble(), Leap.Value);
}

// Null refuses conversions that an empty variant allows, such as to text or Integer. The numeric
// rows lie just past a limit or far beyond it: 2147483648 is one too many for Integer, 3e9 would
// fit Int64 but not Integer, and 1e30 fits neither.
TEST(Variant, FailedConversionRaisesTheVariantError) {
    const Variant Array = VarArrayCreate(0, 0);
    const std::vector<std::function<void()>> Cases = {
        [] { Variant::Null().AsInteger(); },
        [] { Variant::Null().AsString(); },
        [] { Variant::Null().AsBoolean(); },
        [] { Variant::Null().AsDateTime(); },
        [] { Variant("abc").AsInteger(); },
        [] { Variant("12abc").AsInt64(); },
        [] { Variant("abc").AsDouble(); },
        [] { Variant("maybe").AsBoolean(); },
        [] { Variant("not a date").AsDateTime(); },
        [] { Variant(std::int64_t{2147483648}).AsInteger(); },
        [] { Variant(1e30).AsInt64(); },
        [] { Variant(3e9).AsInteger(); },
        [&] { Array.AsString(); },
        [&] { Array.AsInteger(); },
    };
    for (std::size_t I = 0; I < Cases.size(); ++I) EXPECT_THROW(Cases[I](), EVariantTypeCastError) << "case " << I;
    try {
        Variant("abc").AsInteger();
    } catch (const EVariantError& E) {  // the common base catches it
        // The message has to name the type converted from, here String, so that the reader can
        // tell what the variant held.
        EXPECT_NE(E.Message.find("String"), AnsiString::npos) << E.Message;
    }
}

// Numeric kinds are compared by value, but text and Boolean are not converted for the comparison,
// although "5" and true would both convert to numbers. Null equals Null, unlike in SQL, and
// differs from an empty variant.
TEST(Variant, NumbersCompareByValueAcrossKinds) {
    EXPECT_EQ(Variant(5), Variant(std::int64_t{5}));
    EXPECT_EQ(Variant(5), Variant(5.0));
    EXPECT_NE(Variant(5), Variant(5.5));
    EXPECT_NE(Variant(5), Variant("5"));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant(), Variant::Null());
    EXPECT_EQ(Variant("a"), Variant(AnsiString("a")));
}

struct BoundsCase {
    int Low, High;
    // The test framework finds this operator through the argument's type and uses it to print the
    // parameter of a failing case as "(1, 3)" instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& Out, const BoundsCase& C) {
        return Out << "(" << C.Low << ", " << C.High << ")";
    }
};

class VariantArrayBounds : public ::testing::TestWithParam<BoundsCase> {};

// Runs once for each pair of bounds below. New elements start out empty, are filled with ten times
// their index, and are read back in a second loop, so a write that landed in a neighbouring
// element would show up.
TEST_P(VariantArrayBounds, IndexOutsideTheBoundsRaises) {
    const auto [Low, High] = GetParam();
    Variant A = VarArrayCreate(Low, High);
    EXPECT_TRUE(VarIsArray(A));
    EXPECT_EQ(VarArrayLowBound(A), Low);
    EXPECT_EQ(VarArrayHighBound(A), High);
    for (int I = Low; I <= High; ++I) {
        EXPECT_TRUE(A[I].IsEmpty());
        A.PutElement(I, Variant(I * 10));
    }
    for (int I = Low; I <= High; ++I) EXPECT_EQ(A.GetElement(I).AsInteger(), I * 10);
    // The nearest indexes on both sides are tried through the three ways of access. For an array
    // without elements, such as 5 to 4, these are 4 and 5, the bounds themselves, and they must
    // fail too.
    for (int Outside : {Low - 1, High + 1}) {
        EXPECT_THROW(A.GetElement(Outside), EVariantBadIndexError) << Outside;
        EXPECT_THROW(A.PutElement(Outside, Variant(1)), EVariantBadIndexError) << Outside;
        EXPECT_THROW(A[Outside], EVariantBadIndexError) << Outside;
    }
}

// The element count is High - Low + 1: five for -2 to 2, none for 5 to 4. A high bound one below
// the low one is therefore the smallest that is still valid.
INSTANTIATE_TEST_SUITE_P(Bounds, VariantArrayBounds,
                         ::testing::Values(BoundsCase{0, -1},  // no element
                                           BoundsCase{0, 0}, BoundsCase{0, 2}, BoundsCase{1, 3},
                                           BoundsCase{-2, 2}, BoundsCase{5, 4}));

TEST(VariantArray, InvalidBoundsAndNonArraysRaise) {
    // From 0 to -2 would be a count of -1, one step beyond the valid empty array from 0 to -1.
    EXPECT_THROW(VarArrayCreate(0, -2), EVariantError);
    const Variant Scalar(3);
    EXPECT_THROW(VarArrayLowBound(Scalar), EVariantError);
    EXPECT_THROW(Scalar.GetElement(0), EVariantError);
    EXPECT_THROW(VarArrayHighBound(VarArrayCreate(0, 1), 2), EVariantError);  // one dimension only
}

// B is changed both at the top level and inside the nested array. The second change is the
// stricter check: a copy that duplicated just the outer elements would let "changed" show through
// in A.
TEST(VariantArray, CopiesAreDeep) {
    Variant Inner = VarArrayCreate(0, 0);
    Inner[0] = Variant("inner");
    Variant A = VarArrayCreate(0, 1);
    A[0] = Variant(1);
    A[1] = Inner;
    Variant B = A;
    B[0] = Variant(2);
    B[1][0] = Variant("changed");
    EXPECT_EQ(A[0].AsInteger(), 1);
    EXPECT_EQ(A[1][0].AsString(), "inner");
    EXPECT_NE(A, B);
    // Assigning over B, which already holds an array, must replace the nested content as well for
    // the two to compare equal again.
    B = A;
    EXPECT_EQ(A, B);
}

// Regression: assigning an element of an array to the array itself read the element after
// the array holding it had been freed.
TEST(VariantArray, ReplacingAnArrayByItsOwnElement) {
    Variant A = VarArrayCreate(0, 1);
    A[0] = Variant(5);
    A[1] = Variant("five");
    // The right side refers to an element stored inside the array that the assignment replaces, so
    // its value has to be taken out before the old array is released.
    A = A[0];
    EXPECT_EQ(A.AsInteger(), 5);

    A = VarArrayCreate(0, 1);
    A[1] = Variant("five");
    // The same with a move: the text must be taken from the element before the array that contains
    // it goes away.
    A = std::move(A[1]);
    EXPECT_EQ(A.AsString(), "five");

    A = VarArrayCreate(0, 0);
    A[0] = VarArrayCreate(3, 4);
    // Here the element is itself an array. The low bound of 3 proves that the inner array took the
    // place of the outer one, whose low bound is 0.
    A = A[0];
    EXPECT_EQ(VarArrayLowBound(A), 3);
}

// Covers construction and assignment by move. The high bound of 2 shows that the array arrives
// intact at each step, while the source is left as an empty variant and not as an array without
// elements.
TEST(VariantArray, MovedFromVariantIsEmpty) {
    Variant A = VarArrayCreate(0, 2);
    Variant B = std::move(A);
    EXPECT_TRUE(A.IsEmpty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_EQ(VarArrayHighBound(B), 2);
    Variant C;
    C = std::move(B);
    EXPECT_TRUE(B.IsEmpty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(VarArrayHighBound(C), 2);
}

// Day 0 is 30 December 1899, and the time of day is the fraction: noon on day 36526 gives 36526.5.
TEST(DateTime, EncodesDaysSinceTheEpochAndDecodesBack) {
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value, 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value, 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1).Value, 36526);
    EXPECT_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0).Value, 36526.5);
    struct Case {
        int Y, Mo, D, H, Mi, S;
    };
    // These rows stress the way back: a leap day one second before midnight, and dates before day
    // 0 that carry a time. One second is about 0.0000116 of a day and has no exact double, so
    // decoding must still arrive at whole seconds.
    for (const Case& C : {Case{2024, 2, 29, 23, 59, 59}, Case{1899, 12, 29, 6, 0, 0}, Case{1600, 3, 1, 0, 0, 1},
                          Case{2100, 12, 31, 0, 0, 0}}) {
        int Y, Mo, D, H, Mi, S;
        DecodeDateTime(EncodeDateTime(C.Y, C.Mo, C.D, C.H, C.Mi, C.S), Y, Mo, D, H, Mi, S);
        EXPECT_EQ(std::vector<int>({Y, Mo, D, H, Mi, S}), std::vector<int>({C.Y, C.Mo, C.D, C.H, C.Mi, C.S}));
    }
}

// Out-of-range parts are refused, not carried over into the next day or month. As text, a time
// needs its seconds and nothing may follow it; either a blank or a "T" may separate date and time.
TEST(DateTime, InvalidDatesAndTextRaiseConvertError) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);  // not a leap year
    EXPECT_THROW(EncodeDateTime(2024, 1, 1, 24, 0, 0), EConvertError);
    for (const char* Text : {"", "2024-02-30", "2024-02-29 12:00", "29.02.2024", "2024-02-29x"})
        EXPECT_THROW(StrToDateTime(Text), EConvertError) << Text;
    EXPECT_EQ(StrToDateTime("2024-02-29T01:02:03"), EncodeDateTime(2024, 2, 29, 1, 2, 3));
    // Midnight is printed as the date alone, so this also shows that text without a time reads
    // back to the same value.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(EncodeDate(2000, 1, 1))), EncodeDate(2000, 1, 1));
}

}  // namespace
