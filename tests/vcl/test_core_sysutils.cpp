// Tests of the string, number, formatting and exception helpers of the class library.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "vcl/classes.h"
#include "vcl/sysutils.h"

using namespace vcl;

namespace {

// The address taken in the inner handler is compared with the one seen by the outer handler, which
// shows that both refer to one exception object. The outer handler names the derived class, so it
// also shows that passing through a handler for the base class loses nothing.
TEST(Exceptions, RethrowKeepsTheCaughtObjectAndItsClass) {
    const Exception* Inner = nullptr;
    try {
        try {
            throw EListError("List index out of bounds (3)");
        } catch (Exception& E) {
            Inner = &E;
            // A bare throw sends on the current exception object. Writing "throw E" here would
            // copy it as a plain Exception, and the EListError handler below would no longer
            // match.
            throw;
        }
    } catch (EListError& E) {
        EXPECT_EQ(&E, Inner);
        EXPECT_EQ(E.Message, "List index out of bounds (3)");
        EXPECT_STREQ(E.what(), "List index out of bounds (3)");
    }
}

// FAIL records a fatal failure and returns from the test, so reaching that line ends the test as
// failed. The handler catches the base class and finds the real class by dynamic_cast; the message
// must be filled in even though the exception is meant to be silent.
TEST(Exceptions, AbortRaisesTheSilentException) {
    try {
        Abort();
        FAIL() << "Abort returned";
    } catch (const Exception& E) {
        EXPECT_NE(dynamic_cast<const EAbort*>(&E), nullptr);
        EXPECT_FALSE(E.Message.empty());
    }
}

// Both texts are computed while the table is being built. A Format call that raises therefore ends
// the test before the first comparison is made.
struct FormatCase {
    AnsiString Actual;
    AnsiString Expected;
};

TEST(Format, PrintsEachConversion) {
    TComponent Named(nullptr);
    Named.Name = "Button1";
    // This value needs more than 32 bits, so a plain "%d" prints it correctly only if the argument
    // is read in its own width.
    const std::int64_t Big = 12345678901LL;
    const std::vector<FormatCase> Cases = {
        {Format("%.8d", 42), "00000042"},
        {Format("%.8d", 0), "00000000"},
        {Format("%.8d", 123456789), "123456789"},
        {Format("%.8d", -42), "-00000042"},
        {Format("%d", Big), "12345678901"},
        {Format("%ld|%hd", 7, 8), "7|8"},  // length modifiers do not change what is read
        {Format("%u", UINT64_MAX), "18446744073709551615"},
        {Format("%x", -1), "ffffffff"},  // in the argument's own width
        {Format("%X", std::int64_t{-1}), "FFFFFFFFFFFFFFFF"},
        {Format("%o", 8u), "10"},
        {Format("%c%c", 'o', 'k'), "ok"},
        {Format("%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042"},
        {Format("%*d|%-*d", 4, 7, 3, 7), "   7|7  "},
        {Format("%.3f", 2.5), "2.500"},
        {Format("%.1f", 3), "3.0"},  // integers are accepted where a number is printed
        {Format("%g", 0.1), "0.1"},
        {Format("%s", AnsiString("text")), "text"},
        {Format("%s", "literal"), "literal"},
        {Format("[%5s][%-5s][%.2s]", "ab", "ab", "abcdef"), "[   ab][ab   ][ab]"},
        {Format("%s", Named.Name), "Button1"},  // a property's value
        {Format("%s", static_cast<const char*>(nullptr)), ""},
        {Format("100%%"), "100%"},
        {Format("%d%%", 5), "5%"},
        {Format(AnsiString("%s=%d"), "n", 1), "n=1"},
        {Format("no conversion"), "no conversion"},
        {Format("%d", true), "1"},
    };
    for (const FormatCase& C : Cases) EXPECT_EQ(C.Actual, C.Expected);
}

// The calls are wrapped in functions so that each one runs inside EXPECT_THROW instead of while
// the table is built. The cases cover missing arguments, arguments of the wrong kind (also for a
// "*" width), refused conversions, and formats that end in the middle of a conversion.
TEST(Format, MismatchedOrMissingArgumentRaisesConvertError) {
    const std::vector<std::function<AnsiString()>> Cases = {
        [] { return Format("%d"); },
        [] { return Format("%d %d", 1); },
        [] { return Format("%s", 5); },
        [] { return Format("%d", 1.5); },
        [] { return Format("%d", "x"); },
        [] { return Format("%p", 5); },
        [] { return Format("%*d", "w", 5); },
        [] { return Format("%n", 5); },
        [] { return Format("50%"); },
        [] { return Format("%.8"); },
    };
    for (std::size_t I = 0; I < Cases.size(); ++I) EXPECT_THROW(Cases[I](), EConvertError) << "case " << I;
}

// The first conversion has its argument and the second has none, so the error arises halfway
// through. The message must still quote the whole format, not just the part that failed.
TEST(Format, ErrorNamesTheFormat) {
    try {
        Format("Row %d of %s", 1);
        FAIL();
    } catch (const EConvertError& E) {
        EXPECT_NE(E.Message.find("Row %d of %s"), AnsiString::npos) << E.Message;
    }
}

// The two longest texts are the ends of the 64-bit range. The magnitude of the lowest value is one
// more than the highest value, so a parser that reads the digits as a positive signed number and
// then negates would overflow on it.
TEST(NumberText, IntegersReadBack) {
    const std::vector<std::pair<const char*, std::int64_t>> Valid = {
        {"42", 42}, {" -7 ", -7}, {"+5", 5}, {"0", 0}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [Text, Value] : Valid) EXPECT_EQ(StrToInt64(Text), Value) << Text;
    for (const char* Text : {"", " ", "abc", "12a", "1.5", "+-1", "- 1", "0x10", "9223372036854775808"})
        EXPECT_THROW(StrToInt64(Text), EConvertError) << Text;
    // 2147483647 is the largest 32-bit value. One more still fits StrToInt64 but must be refused
    // here and not wrapped to a negative number.
    EXPECT_EQ(StrToInt("2147483647"), INT32_MAX);
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    EXPECT_EQ(IntToStr(-1234567890123), "-1234567890123");
}

TEST(NumberText, FloatsReadBackAndPrintShortest) {
    const std::vector<std::pair<const char*, double>> Valid = {
        {"1.5", 1.5}, {" -0.25 ", -0.25}, {"1e3", 1000}, {".5", 0.5}, {"+2", 2}, {"-1E-2", -0.01},
    };
    for (const auto& [Text, Value] : Valid) EXPECT_EQ(StrToFloat(Text), Value) << Text;
    for (const char* Text : {"", "abc", "1.5x", "inf", "nan", "-inf", "1,5", "--1", "e5"})
        EXPECT_THROW(StrToFloat(Text), EConvertError) << Text;

    const std::vector<std::pair<double, const char*>> Printed = {
        {0.1, "0.1"}, {-2.5, "-2.5"}, {100, "100"}, {1e20, "1e+20"}, {0, "0"},
    };
    for (const auto& [Value, Text] : Printed) EXPECT_EQ(FloatToStr(Value), Text);
    // The printed text must carry enough digits to give back exactly the same double, hence the
    // comparison without a tolerance. One third, a value near the small end of the range and a
    // large whole number exercise different exponents.
    for (double V : {1.0 / 3, 2.0 / 3 * 1e-300, 123456.789e10}) EXPECT_EQ(StrToFloat(FloatToStr(V)), V);
}

// Values with few decimals take a shorter way than the general conversion; both must give the
// same shortest text, in the fixed or the scientific form, whichever is shorter.
TEST(NumberText, FloatsWithFewDecimalsPrintAsTheShortestText) {
    // The choice depends on the length: 0.0001 takes six characters in fixed form and five as
    // "1e-04", so the scientific form wins. 0.00015 takes seven either way, and a tie goes to the
    // fixed form. 9007199254740993 has no exact double; the literal itself becomes
    // 9007199254740992 before it is printed.
    const std::vector<std::pair<double, const char*>> Printed = {
        {-0.0, "-0"},         {1e15, "1e+15"},         {1e-5, "1e-05"},      {0.0001, "1e-04"},
        {0.00015, "0.00015"}, {0.001, "0.001"},        {123000, "123000"},   {1e14, "1e+14"},
        {124.875, "124.875"}, {-3.0, "-3"},            {0.1 + 0.2, "0.30000000000000004"},
        {4503599627370497.0, "4503599627370497"},      {9007199254740993.0, "9007199254740992"},
        {1234567.25, "1234567.25"},                    {1e21, "1e+21"},
    };
    for (const auto& [Value, Text] : Printed) EXPECT_EQ(FloatToStr(Value), Text) << Text;
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "nan");

    // The standard conversion serves as the reference. It writes no terminating zero, so the
    // string is built from the start of the buffer and the returned end pointer.
    auto Shortest = [](double V) {
        char Buf[64];
        return AnsiString(Buf, std::to_chars(Buf, Buf + sizeof Buf, V).ptr);
    };
    // Seven scales over 40001 whole numbers cover whole values, exact binary fractions (division
    // by 8) and decimals that a double can only approximate. ASSERT stops at the first mismatch,
    // which keeps one defect from printing thousands of failures.
    for (int I = -20000; I <= 20000; ++I)
        for (double Scale : {1.0, 8.0, 100.0, 1e4, 1e6, 1e-3, 1e9})
            ASSERT_EQ(FloatToStr(I / Scale), Shortest(I / Scale)) << I << " / " << Scale;
}

TEST(Text, TrimRemovesBlanksAndControlCharactersAtBothEnds) {
    const std::vector<std::pair<const char*, const char*>> Cases = {
        {"  a b  ", "a b"}, {"\t\n x\r", "x"}, {"   ", ""}, {"", ""}, {"x", "x"},
    };
    for (const auto& [In, Out] : Cases) EXPECT_EQ(Trim(In), Out) << '"' << In << '"';
}

TEST(Text, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_TRUE(SameText("MasterFields", "masterfields"));
    EXPECT_FALSE(SameText("Name", "Names"));
    // The second bytes, 0x84 and 0xA4, differ by 0x20, the same distance as between an ASCII
    // capital and its small letter. Folding by that bit without checking for a letter would
    // wrongly make the two equal.
    EXPECT_FALSE(SameText("\xC3\x84", "\xC3\xA4"));  // "Ä" and "ä": not ASCII letters
    // The literals are split because a hexadecimal escape takes in as many hex digits as follow,
    // and "e1" would become part of it.
    EXPECT_EQ(UpperCase("stra\xC3\x9F" "e1"), "STRA\xC3\x9F" "E1");
    EXPECT_EQ(LowerCase("ABC\xC3\x84"), "abc\xC3\x84");
}

TEST(Text, ValidIdentifiers) {
    const std::vector<std::pair<const char*, bool>> Cases = {
        {"Button1", true}, {"_x", true}, {"a_1_b", true}, {"1abc", false}, {"", false},
        {"a b", false},    {"a-b", false}, {"a.b", false}, {"\xC3\x84rger", false},
    };
    for (const auto& [Name, Valid] : Cases) EXPECT_EQ(IsValidIdent(Name), Valid) << Name;
}

// Walks a field-name list the way callers do: until the position passes the end.
std::vector<AnsiString> WalkFieldNames(const AnsiString& Fields) {
    std::vector<AnsiString> Names;
    // Positions count from 1, so the last character is at size() and the walk ends at size() + 1.
    // ExtractFieldName moves Pos itself; an empty list does not enter the loop and yields no
    // names.
    int Pos = 1;
    while (Pos <= static_cast<int>(Fields.size())) {
        const int Before = Pos;
        Names.push_back(ExtractFieldName(Fields, Pos));
        // A position that stays put would repeat the same name forever, so the walk reports the
        // failure and stops.
        if (Pos <= Before) {
            ADD_FAILURE() << "position did not advance in \"" << Fields << "\"";
            break;
        }
    }
    return Names;
}

// For "A;B;" the position goes 1, 3, 5; 5 is beyond the four characters, so no third name is asked
// for. In ";A" the walk starts on the semicolon, which gives an empty name first.
TEST(ExtractFieldName, WalksSemicolonSeparatedNames) {
    const std::vector<std::pair<AnsiString, std::vector<AnsiString>>> Cases = {
        {"A;B;C", {"A", "B", "C"}},
        {"CustNo", {"CustNo"}},
        {" A ; B ", {"A", "B"}},
        {"A;B;", {"A", "B"}},  // a trailing semicolon adds no empty name
        {"A;;B", {"A", "", "B"}},
        {";A", {"", "A"}},
        {"  ", {""}},
        {"", {}},
        {"Order No;Item", {"Order No", "Item"}},  // blanks inside a name stay
    };
    for (const auto& [Fields, Names] : Cases) EXPECT_EQ(WalkFieldNames(Fields), Names) << '"' << Fields << '"';
}

TEST(ExtractFieldName, MovesThePositionPastTheFollowingSemicolon) {
    struct Case {
        int Start;
        const char* Name;
        int Next;
    };
    // The semicolons are at positions 3 and 7 and the text has nine characters. Starting at 4
    // reads " CD", drops the blank and moves to 8; the last name ends at 10, one past the text.
    const AnsiString Fields = "AB; CD;EF";
    const std::vector<Case> Cases = {
        {1, "AB", 4}, {4, "CD", 8}, {8, "EF", 10}, {3, "", 4},  // on the semicolon itself
        {10, "", 10}, {25, "", 25},                            // beyond the end: nothing, position kept
    };
    for (const Case& C : Cases) {
        int Pos = C.Start;
        EXPECT_EQ(ExtractFieldName(Fields, Pos), C.Name) << "from " << C.Start;
        EXPECT_EQ(Pos, C.Next) << "from " << C.Start;
    }
}

}  // namespace
