// Tests of TList and TStringList: bounds checks, sorted placement, duplicates, Find, Text and CommaText.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "vcl/lists.h"

using namespace vcl;

namespace {

// Copies the list through its public indexing, so that a test can compare the whole content, order
// and length included, in one expectation.
std::vector<AnsiString> Items(const TStrings& L) {
    std::vector<AnsiString> R;
    for (int I = 0; I < L.Count(); ++I) R.push_back(L[I]);
    return R;
}

std::vector<void*> Items(const TList& L) {
    std::vector<void*> R;
    for (int I = 0; I < L.Count(); ++I) R.push_back(L[I]);
    return R;
}

class ListTest : public ::testing::Test {
protected:
    // Only their addresses matter; the list never needs the values.
    int A = 0, B = 0, C = 0;  // distinct addresses to store
};

TEST_F(ListTest, AddInsertDeleteKeepPositions) {
    TList L;
    EXPECT_EQ(L.Add(&A), 0);
    EXPECT_EQ(L.Add(&C), 1);
    L.Insert(1, &B);
    L.Insert(3, &A);  // at Count: appends
    EXPECT_EQ(Items(L), (std::vector<void*>{&A, &B, &C, &A}));
    L.Delete(0);
    EXPECT_EQ(Items(L), (std::vector<void*>{&B, &C, &A}));
    // Move takes the item out and puts it back so that it ends at the given index: B, C, A becomes
    // C, A, B. Exchange then swaps the ends to B, A, C, and Put overwrites the middle.
    L.Move(0, 2);
    EXPECT_EQ(Items(L), (std::vector<void*>{&C, &A, &B}));
    L.Exchange(0, 2);
    L.Put(1, &C);
    EXPECT_EQ(Items(L), (std::vector<void*>{&B, &C, &C}));
    EXPECT_EQ(L.First(), &B);
    EXPECT_EQ(L.Last(), &C);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

TEST_F(ListTest, RemoveTakesTheFirstOccurrenceOnly) {
    TList L;
    L.Add(&A);
    L.Add(&B);
    L.Add(&A);
    EXPECT_EQ(L.IndexOf(&A), 0);
    // Remove returns the index at which the item was found, or -1 if it is not in the list, which
    // then stays unchanged.
    EXPECT_EQ(L.Remove(&A), 0);
    EXPECT_EQ(Items(L), (std::vector<void*>{&B, &A}));
    EXPECT_EQ(L.Remove(&C), -1);
    EXPECT_EQ(L.IndexOf(&C), -1);
    EXPECT_EQ(L.Count(), 2);
}

TEST_F(ListTest, IndexOutsideTheListRaisesListError) {
    TList L;
    L.Add(&A);
    L.Add(&B);
    // The list holds two items, so 2 is the first bad index for all calls but Insert. Insert may
    // append at 2 and first fails at 3.
    const std::vector<std::function<void()>> Cases = {
        [&] { L.Get(-1); },       [&] { L.Get(2); },           [&] { L.Put(2, &C); },
        [&] { L.Delete(2); },     [&] { L.Delete(-1); },       [&] { L.Insert(3, &C); },
        [&] { L.Insert(-1, &C); }, [&] { L.Exchange(0, 2); },  [&] { L.Move(2, 0); },
        [&] { L.Move(0, 2); },
    };
    for (std::size_t I = 0; I < Cases.size(); ++I) EXPECT_THROW(Cases[I](), EListError) << "case " << I;
    EXPECT_EQ(Items(L), (std::vector<void*>{&A, &B}));  // failed calls change nothing
    TList Empty;
    // An empty list has no item to return, and these raise where a null could be mistaken for a
    // stored pointer.
    EXPECT_THROW(Empty.First(), EListError);
    EXPECT_THROW(Empty.Last(), EListError);
}

TEST(StringList, UnsortedKeepsTheOrderOfAddingWithObjects) {
    TStringList L;
    // The list holds plain pointers to these locals, so it must not delete them.
    TStringList Tag1, Tag2;
    L.AddObject("b", &Tag1);
    L.Add("a");
    L.InsertObject(0, "c", &Tag2);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"c", "b", "a"}));
    EXPECT_EQ(L.Objects(0), &Tag2);
    EXPECT_EQ(L.Objects(1), &Tag1);
    EXPECT_EQ(L.Objects(2), nullptr);
    EXPECT_EQ(L.IndexOfObject(&Tag1), 1);
    L.Put(2, "z");
    // Tag1 is now held at 1 and at 2, and the search from the front gives 1.
    L.PutObject(2, &Tag1);
    EXPECT_EQ(L[2], "z");
    EXPECT_EQ(L.IndexOfObject(&Tag1), 1);  // the first holder
    L.Delete(0);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"b", "z"}));
}

TEST(StringList, SortedPlacesEachStringByBinarySearch) {
    TStringList L;
    L.SetSorted(true);
    TStringList Objects[4];
    const char* Added[] = {"m", "c", "x", "a"};
    // "m" enters the empty list at 0, "c" goes before it at 0, "x" after both at 2, and "a" before
    // all at 0. Each value is the index at the time of adding, not the final one.
    const int Expected[] = {0, 0, 2, 0};  // index at which each one lands
    for (int I = 0; I < 4; ++I) EXPECT_EQ(L.AddObject(Added[I], &Objects[I]), Expected[I]) << Added[I];
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "c", "m", "x"}));
    EXPECT_EQ(L.Objects(0), &Objects[3]);  // objects travel with their strings
    EXPECT_EQ(L.Objects(3), &Objects[2]);
}

TEST(StringList, EightDigitKeysSortInNumericOrderAndAreConsumedFromTheEnd) {
    TStringList L;
    L.SetSorted(true);
    // Padding to eight digits makes text order agree with number order: 00000009 comes before
    // 00000100, whereas "9" would sort after "100".
    for (int N : {100, 9, 12345678, 0, 4711}) L.Add(Format("%.8d", N));
    std::vector<int> Consumed;
    while (L.Count() > 0) {
        // Taking the last item gives the largest key first and moves no other item.
        Consumed.push_back(StrToInt(L[L.Count() - 1]));
        L.Delete(L.Count() - 1);
    }
    EXPECT_EQ(Consumed, (std::vector<int>{12345678, 4711, 100, 9, 0}));
}

TEST(StringList, SettingSortedSortsWhatIsThere) {
    TStringList L;
    for (const char* S : {"pear", "apple", "fig"}) L.Add(S);
    L.SetSorted(true);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"apple", "fig", "pear"}));
    // Turning sorting off keeps the present order and only ends the placement by value.
    L.SetSorted(false);
    L.Add("banana");  // unsorted again: appended
    EXPECT_EQ(L[3], "banana");
}

TEST(StringList, SortedListRefusesPlacementByIndex) {
    TStringList L;
    L.SetSorted(true);
    L.Add("b");
    // On a sorted list the text decides the position. Even "a" at 0, where it would belong, is
    // refused, so callers must use Add.
    EXPECT_THROW(L.Insert(0, "a"), EListError);
    EXPECT_THROW(L.Put(0, "z"), EListError);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"b"}));
}

struct DuplicatesCase {
    TDuplicates Mode;
    bool Raises;
    std::vector<AnsiString> After;
    // Lets GoogleTest print the mode by name when a case fails.
    friend std::ostream& operator<<(std::ostream& Out, const DuplicatesCase& C) {
        // The enum value is the index here, so the names must stay in the order of TDuplicates.
        static const char* const Names[] = {"dupIgnore", "dupAccept", "dupError"};
        return Out << Names[C.Mode];
    }
};

class StringListDuplicates : public ::testing::TestWithParam<DuplicatesCase> {};

TEST_P(StringListDuplicates, EqualStringOnASortedList) {
    const DuplicatesCase& P = GetParam();
    TStringList L;
    L.SetSorted(true);
    L.SetDuplicates(P.Mode);
    TStringList First, Second;
    L.Add("a");
    L.AddObject("b", &First);
    L.Add("c");
    if (P.Raises) {
        EXPECT_THROW(L.AddObject("b", &Second), EListError);
    } else {
        // When the duplicate is ignored, Add returns the index of the string already there, which
        // keeps its first object. When it is accepted, the new entry lands at 2, behind the equal
        // one at 1.
        const int At = L.AddObject("b", &Second);
        EXPECT_EQ(L[At], "b");
        EXPECT_EQ(L.Objects(At), P.Mode == dupAccept ? &Second : &First);
    }
    EXPECT_EQ(Items(L), P.After);
    EXPECT_EQ(L.Objects(1), &First);  // an accepted duplicate goes after the equal ones
    EXPECT_EQ(L.IndexOf("b"), 1);
}

// Ignoring and raising leave the same list behind, and only the Raises flag separates them.
INSTANTIATE_TEST_SUITE_P(Modes, StringListDuplicates,
                         ::testing::Values(DuplicatesCase{dupIgnore, false, {"a", "b", "c"}},
                                           DuplicatesCase{dupAccept, false, {"a", "b", "b", "c"}},
                                           DuplicatesCase{dupError, true, {"a", "b", "c"}}));

TEST(StringList, FindGivesThePositionOrTheInsertionPoint) {
    TStringList L;
    L.SetSorted(true);
    for (const char* S : {"b", "d", "f"}) L.Add(S);
    struct Case {
        const char* S;
        bool Found;
        int Index;
    };
    // A miss gives the index at which the string would be inserted: "c" belongs between "b" and
    // "d", so 1, and "g" past the end, so 3. "B" gets 0 because upper case sorts before lower case
    // when case counts.
    for (const Case& C : {Case{"a", false, 0}, Case{"b", true, 0}, Case{"c", false, 1}, Case{"f", true, 2},
                          Case{"g", false, 3}, Case{"B", false, 0}}) {
        // Starting from -1 shows that Find sets the index on a miss as well.
        int Index = -1;
        EXPECT_EQ(L.Find(C.S, Index), C.Found) << C.S;
        EXPECT_EQ(Index, C.Index) << C.S;
    }
    TStringList Empty;
    int Index = -1;
    EXPECT_FALSE(Empty.Find("x", Index));
    EXPECT_EQ(Index, 0);
}

TEST(StringList, CaseInsensitiveListSortsAndFindsIgnoringCase) {
    TStringList L;
    // No mode for duplicates is set here, so the test also relies on the default of ignoring them
    // on a sorted list.
    L.SetCaseSensitive(false);
    L.SetSorted(true);
    for (const char* S : {"beta", "Alpha", "Gamma", "ALPHA"}) L.Add(S);
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"Alpha", "beta", "Gamma"}));  // "ALPHA" is a duplicate
    int Index = -1;
    EXPECT_TRUE(L.Find("GAMMA", Index));
    EXPECT_EQ(Index, 2);
    EXPECT_EQ(L.IndexOf("BETA"), 1);
    L.SetCaseSensitive(true);  // re-sorts by byte order: upper case before lower case
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"Alpha", "Gamma", "beta"}));
    EXPECT_EQ(L.IndexOf("BETA"), -1);
    EXPECT_EQ(L.IndexOf("beta"), 2);
}

TEST(StringList, UnsortedIndexOfFindsTheFirstEqualString) {
    TStringList L;
    for (const char* S : {"x", "y", "x"}) L.Add(S);
    EXPECT_EQ(L.IndexOf("x"), 0);
    // Comparison is case-sensitive unless the list is told otherwise.
    EXPECT_EQ(L.IndexOf("X"), -1);
    EXPECT_EQ(L.IndexOf("z"), -1);
}

TEST(StringList, IndexOutsideTheListRaisesListError) {
    TStringList L;
    L.Add("only");
    // With one string in the list, index 1 is out of range for reading, writing and deleting,
    // while Insert first fails at 2.
    const std::vector<std::function<void()>> Cases = {
        [&] { L.Get(1); },   [&] { L.Get(-1); },          [&] { L.GetObject(1); },   [&] { L.PutObject(1, nullptr); },
        [&] { L.Put(1, "x"); }, [&] { L.Delete(1); },     [&] { L.Insert(2, "x"); }, [&] { L.Insert(-1, "x"); },
    };
    for (std::size_t I = 0; I < Cases.size(); ++I) EXPECT_THROW(Cases[I](), EListError) << "case " << I;
    L.Insert(1, "end");  // at Count is allowed
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"only", "end"}));
}

TEST(StringList, TextSplitsLinesAndJoinsThemWithEndings) {
    TStringList L;
    // Both kinds of line ending split, and two in a row make an empty line. Text ends every line
    // with "\n", the last one too, and reading that back must not add a fifth, empty string.
    L.SetText("a\r\nb\n\nc");
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "b", "", "c"}));
    EXPECT_EQ(L.Text(), "a\nb\n\nc\n");
    L.SetText(L.Text());
    EXPECT_EQ(Items(L), (std::vector<AnsiString>{"a", "b", "", "c"}));
    L.SetText("");
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.Text(), "");
}

TEST(StringList, CommaTextRoundTrip) {
    // A string is quoted if it is empty or holds a blank, a comma, a quote or a tab, and quotes
    // inside it are doubled. Quoting the empty string keeps a list with empty items apart from an
    // empty list, whose text is "".
    const std::vector<std::pair<std::vector<AnsiString>, AnsiString>> Cases = {
        {{"a", "b", "c"}, "a,b,c"},
        {{"two words", "x"}, "\"two words\",x"},
        {{"", "x", ""}, "\"\",x,\"\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a,b"}, "\"a,b\""},
        {{"tab\there"}, "\"tab\there\""},
        {{}, ""},
    };
    for (const auto& [Strings, Text] : Cases) {
        TStringList L;
        for (const AnsiString& S : Strings) L.Add(S);
        EXPECT_EQ(L.CommaText(), Text);
        TStringList Back;
        Back.SetCommaText(L.CommaText());
        EXPECT_EQ(Items(Back), Strings) << Text;
    }
}

TEST(StringList, CommaTextReadsLooseInput) {
    // Blanks around an item are dropped, and a comma always has an item on both sides, so "a,"
    // gives two items, the second empty. A quote that is never closed runs to the end of the text,
    // and blanks alone give no items.
    const std::vector<std::pair<AnsiString, std::vector<AnsiString>>> Cases = {
        {" a , b ,c ", {"a", "b", "c"}},
        {"a b", {"a", "b"}},  // an unquoted blank separates too
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"\"x y\"z,w", {"x y", "w"}},  // text after a closing quote is dropped
        {"\"open", {"open"}},
        {"   ", {}},
    };
    for (const auto& [Text, Strings] : Cases) {
        TStringList L;
        L.Add("old");  // replaced, not appended to
        L.SetCommaText(Text);
        EXPECT_EQ(Items(L), Strings) << '"' << Text << '"';
    }
}

TEST(StringList, AssignCopiesStringsAndObjects) {
    TStringList Source, Target, Obj;
    Source.AddObject("k", &Obj);
    Source.Add("v");
    Target.Add("gone");
    Target.Assign(&Source);
    EXPECT_EQ(Items(Target), (std::vector<AnsiString>{"k", "v"}));
    EXPECT_EQ(Target.Objects(0), &Obj);
    // Assigning a list to itself must not clear it before copying, or both strings would be lost.
    Target.Assign(&Target);
    EXPECT_EQ(Target.Count(), 2);
}

}  // namespace
