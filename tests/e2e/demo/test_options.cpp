// The demo's command line: options, the chain syntax, and the combinations it refuses.
#include <gtest/gtest.h>

#include "options.h"

using namespace demo;

namespace {

// Pins down what ParseOptions and ParseChain make of plain text, without opening a database.
// Accepted input is compared field by field with the expected options or chain levels. Refused
// input comes from two tables of cases, each pairing the input with a part of the message that the
// EUsageError must carry. The chain syntax is tried both on its own and as the value of --chain,
// where the rules about combining options apply as well.
TDemoOptions Parse(std::vector<std::string> Args) { return ParseOptions(Args); }

TEST(DemoOptions, NoArgumentsBrowseTheSampleDatabaseWithMultiSelect) {
    const TDemoOptions O = Parse({});
    EXPECT_FALSE(O.Help);
    EXPECT_TRUE(O.DatabasePath.empty());
    EXPECT_TRUE(O.OpenPath.empty());
    EXPECT_FALSE(O.Query);
    EXPECT_EQ(O.Strategy, TStartStrategy::Multi);
}

TEST(DemoOptions, ValuesAsSeparateArgumentOrAfterEquals) {
    EXPECT_EQ(Parse({"--db", "a.db"}).DatabasePath, "a.db");
    EXPECT_EQ(Parse({"--db=b.db", "--query"}).DatabasePath, "b.db");
    EXPECT_EQ(Parse({"--strategy=onelevel"}).Strategy, TStartStrategy::OneLevel);
    // The chain has two levels, the least that --query accepts; the same options with the chain
    // "a" are among the refused cases below.
    const TDemoOptions O = Parse({"--open", "shop.db", "--chain", "a > b(a_id)", "--query"});
    EXPECT_EQ(O.OpenPath, "shop.db");
    EXPECT_EQ(O.Chain.size(), 2u);
    EXPECT_TRUE(O.Query);
}

// An empty Chain next to a set OpenPath is how the caller can tell that no chain was given.
TEST(DemoOptions, OpenWithoutAChainLeavesTheChoiceToTheDatabasesForeignKeys) {
    const TDemoOptions O = Parse({"--open", "music.db", "--read-only"});
    EXPECT_TRUE(O.Chain.empty());
    EXPECT_TRUE(O.ReadOnly);
    EXPECT_EQ(Parse({"--write-form=out.form"}).WriteFormPath, "out.form");
}

// These are the options --form can be combined with; its refused partners are --open, --query and
// --strategy.
TEST(DemoOptions, FormGoesWithTheSampleDatabaseAndReadOnly) {
    const TDemoOptions O = Parse({"--form", "demo.form", "--db", "a.db", "--read-only"});
    EXPECT_EQ(O.FormPath, "demo.form");
    EXPECT_EQ(O.DatabasePath, "a.db");
    EXPECT_TRUE(O.ReadOnly);
}

TEST(DemoOptions, HelpWinsOverEverythingElse) { EXPECT_TRUE(Parse({"--open", "x.db", "--help"}).Help); }

struct TBadCase {
    std::vector<std::string> Args;
    // Looked for anywhere in the message, so the wording around it may change without breaking the
    // case.
    const char* MessagePart;
};

class DemoOptionsRefuse : public testing::TestWithParam<TBadCase> {};

TEST_P(DemoOptionsRefuse, WithAMessageThatSaysWhy) {
    try {
        Parse(GetParam().Args);
        // Reached only if no exception came. An exception of another type is not caught here and
        // fails the test too.
        FAIL() << "accepted";
    } catch (const EUsageError& E) {
        EXPECT_NE(std::string(E.what()).find(GetParam().MessagePart), std::string::npos) << E.what();
    }
}

// A missing value and an empty one are told apart: "--db" needs a value, while "--db=" has one
// that is no file name. Options that are mere switches refuse a value, even one like "no".
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoOptionsRefuse,
    testing::Values(TBadCase{{"--frobnicate"}, "unknown option '--frobnicate'"},
                    TBadCase{{"stray"}, "unexpected argument 'stray'"},
                    TBadCase{{"--db"}, "--db needs a value"},
                    TBadCase{{"--db="}, "--db needs a file name"},
                    TBadCase{{"--query=yes"}, "--query takes no value"},
                    TBadCase{{"--read-only=no"}, "--read-only takes no value"},
                    TBadCase{{"--chain", "a > b(x)"}, "--chain goes with --open"},
                    TBadCase{{"--db", "a.db", "--open", "x.db", "--chain", "a"}, "exclude each other"},
                    TBadCase{{"--open", "x.db", "--chain", "a", "--query"}, "at least two levels"},
                    TBadCase{{"--strategy", "all"}, "unknown strategy 'all'"},
                    TBadCase{{"--form="}, "--form needs a file name"},
                    TBadCase{{"--write-form"}, "--write-form needs a value"},
                    TBadCase{{"--form", "f", "--open", "x.db"}, "--form and --open exclude each other"},
                    TBadCase{{"--form", "f", "--query"}, "--form and --query exclude each other"},
                    TBadCase{{"--form", "f", "--strategy", "one"}, "--form and --strategy exclude each other"}));

TEST(DemoChain, LevelsWithTheirLinkAndMasterFields) {
    // Blanks around names and brackets are dropped. In items(order_id=id) the link field stands
    // left of the equals sign and the master field right of it; a level without the sign leaves
    // its master fields empty.
    const auto Chain = ParseChain(" customers(id) > orders( customer_id ) >items(order_id=id) ");
    const std::vector<TChainLevel> Expected{{"customers", "id", "", "", ""}, {"orders", "customer_id", "", "", ""},
                                            {"items", "order_id", "id", "", ""}};
    EXPECT_EQ(Chain, Expected);
}

TEST(DemoChain, SeveralFieldsSeparatedByCommaOrSemicolon) {
    // One equals sign parts the two whole lists, not single pairs: x and y link to p and q. Both
    // separators come out as a semicolon.
    const auto Chain = ParseChain("a > b(x, y=p;q)");
    ASSERT_EQ(Chain.size(), 2u);
    EXPECT_EQ(Chain[1].LinkFields, "x;y");
    EXPECT_EQ(Chain[1].MasterFields, "p;q");
}

TEST(DemoChain, NamesAreTakenAsTheyAreForTheDatabaseToQuote) {
    // Blanks and a quote inside a name survive unchanged, because quoting is not the parser's
    // work.
    const auto Chain = ParseChain("order lines > x\"y(some field)");
    EXPECT_EQ(Chain[0].Table, "order lines");
    EXPECT_EQ(Chain[1].Table, "x\"y");
    EXPECT_EQ(Chain[1].LinkFields, "some field");
}

TEST(DemoChain, ColumnsAndOrderPerLevel) {
    // Braces hold the columns and the word order starts the sort fields. They fill the last two
    // members of a level, again with semicolons between the names.
    const auto Chain = ParseChain("artists order Name > albums(ArtistId){Title} > tracks(AlbumId){Name, Composer} order Name;TrackId");
    ASSERT_EQ(Chain.size(), 3u);
    EXPECT_EQ(Chain[0], (TChainLevel{"artists", "", "", "", "Name"}));
    EXPECT_EQ(Chain[1], (TChainLevel{"albums", "ArtistId", "", "Title", ""}));
    EXPECT_EQ(Chain[2], (TChainLevel{"tracks", "AlbumId", "", "Name;Composer", "Name;TrackId"}));
}

TEST(DemoChain, TheWordOrderBeginningATableNameIsPartOfTheName) {
    EXPECT_EQ(ParseChain("order lines")[0].Table, "order lines");
    // Only the second "order" starts the sort fields; the first has no table name before it and so
    // belongs to the name.
    EXPECT_EQ(ParseChain("order lines order day")[0], (TChainLevel{"order lines", "", "", "", "day"}));
}

struct TBadChain {
    const char* Text;
    const char* MessagePart;
};

class DemoChainRefuses : public testing::TestWithParam<TBadChain> {};

TEST_P(DemoChainRefuses, WithAMessageThatSaysWhy) {
    try {
        // The result is of no interest, as each text must be refused before a chain is returned.
        ParseChain(GetParam().Text);
        FAIL() << "accepted";
    } catch (const EUsageError& E) {
        EXPECT_NE(std::string(E.what()).find(GetParam().MessagePart), std::string::npos) << E.what();
    }
}

// Among the cases, "b(x,)" has an empty second field after its comma, "b(x;y=p)" sets two link
// fields against one master field, and "a(k=m)" names a master field on the first level, which has
// no level above it. The parts of a level also have a fixed order, so columns before link fields
// are malformed.
INSTANTIATE_TEST_SUITE_P(Cases, DemoChainRefuses,
                         testing::Values(TBadChain{"", "no table name"}, TBadChain{"a > > b(x)", "no table name"},
                                         TBadChain{"a > b", "needs its link fields"},
                                         TBadChain{"a > b(x", "malformed chain level"},
                                         TBadChain{"a > b(x)y", "malformed chain level"},
                                         TBadChain{"a > b(x,)", "empty field name"},
                                         TBadChain{"a > b(x;y=p)", "links 2 field(s) to 1 master field(s)"},
                                         TBadChain{"a(k=m) > b(x)", "has no master"},
                                         TBadChain{"a > b(x){}", "empty field name"},
                                         TBadChain{"a > b(x) order ", "malformed chain level"},
                                         TBadChain{"a > b(x)} order y", "without '{'"},
                                         TBadChain{"a > b{y}(x)", "malformed chain level"}));

}  // namespace
