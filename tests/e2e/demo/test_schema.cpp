// Reading a real database's schema: the chains its foreign keys form, and the check of a chain
// from the command line with the messages that name the problem.
#include <gtest/gtest.h>

#include "../../support/tempdatabase.h"
#include "schema.h"

using namespace demo;

namespace {

// Artists, albums and tracks; playlists with a two-field key; employees reporting to
// employees; a view.
constexpr const char* MusicSchema = R"sql(
CREATE TABLE artists(ArtistId INTEGER PRIMARY KEY, Name TEXT NOT NULL);
CREATE TABLE albums(AlbumId INTEGER PRIMARY KEY, Title TEXT, ArtistId INTEGER REFERENCES artists(ArtistId));
CREATE TABLE tracks(TrackId INTEGER PRIMARY KEY, Name TEXT, AlbumId INTEGER REFERENCES albums, Composer TEXT);
CREATE TABLE playlists(PlaylistId INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE playlist_track(PlaylistId INTEGER REFERENCES playlists, TrackId INTEGER REFERENCES tracks,
                            PRIMARY KEY (PlaylistId, TrackId));
CREATE TABLE employees(EmployeeId INTEGER PRIMARY KEY, LastName TEXT, ReportsTo INTEGER REFERENCES employees);
CREATE VIEW long_tracks AS SELECT * FROM tracks;
)sql";

// Gives every test a fresh temporary database made from MusicSchema, together with the schema read
// from it. The tests look at three steps that build on each other: reading the tables and keys,
// forming chains from the foreign keys, and resolving a chain, which checks its names and fills in
// the master fields in place.
class DemoSchema : public testing::Test {
protected:
    DemoSchema() : Db(MusicSchema), Schema(TSchema::Read(Db.Connection())) {}

    // Gives the refusal's message, or "(accepted)", which holds none of the expected parts and so
    // fails the comparison. Parsing stays outside the try block, so a mere syntax error is not
    // mistaken for a refusal by the schema.
    std::string ErrorOf(const std::string& ChainText) {
        std::vector<TChainLevel> Chain = ParseChain(ChainText);
        try {
            ResolveChain(Schema, Chain);
        } catch (const EUsageError& E) {
            return E.what();
        }
        return "(accepted)";
    }

    // Must stay declared before Schema: members are initialised in this order, and Schema is read
    // through the connection of Db.
    vcltest::TTempDatabase Db;
    TSchema Schema;
};

TEST_F(DemoSchema, TablesWithTheirFieldsAndKeys) {
    // Six tables and the view, which is listed with them.
    ASSERT_EQ(Schema.Tables().size(), 7u);
    // The name is written in capitals on purpose, since a table is found whatever its case.
    const TTableSchema& PT = Schema.Table("PLAYLIST_TRACK");
    EXPECT_EQ(PT.PrimaryKey, (std::vector<std::string>{"PlaylistId", "TrackId"}));
    ASSERT_EQ(PT.ForeignKeys.size(), 2u);
    EXPECT_NE(Schema.Find("long_tracks"), nullptr);
}

TEST_F(DemoSchema, ForeignKeysFormTheLongestChainsFromEachTopTable) {
    std::vector<std::string> Texts;
    for (const auto& Chain : ForeignKeyChains(Schema)) Texts.push_back(ChainText(Chain));
    // No chain starts at albums or tracks, as both refer to a table above them. playlist_track
    // refers to two tables and so ends two chains, and employees, which refers to itself, appears
    // exactly twice.
    EXPECT_EQ(Texts, (std::vector<std::string>{
                         "artists > albums(ArtistId) > tracks(AlbumId) > playlist_track(TrackId)",
                         "playlists > playlist_track(PlaylistId)",
                         "employees > employees(ReportsTo)",
                     }));
    // With 1 as the second argument one chain comes back instead of three.
    EXPECT_EQ(ForeignKeyChains(Schema, 1).size(), 1u);
    for (const auto& Chain : ForeignKeyChains(Schema)) {
        // ResolveChain writes into the chain it is given, so it gets a copy. Every chain offered
        // must also pass the check made of a typed one.
        std::vector<TChainLevel> Copy = Chain;
        EXPECT_NO_THROW(ResolveChain(Schema, Copy)) << ChainText(Chain);
    }
}

TEST_F(DemoSchema, ChainsOfTablesThatAllReferToEachOtherStillEnd) {
    // Here a refers to c, b to a and c to b, so no table is on top and each one starts a chain.
    // The first ends at c, because the next step would lead back to a.
    vcltest::TTempDatabase Ring(R"sql(
CREATE TABLE a(id INTEGER PRIMARY KEY, c_id INTEGER REFERENCES c);
CREATE TABLE b(id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a);
CREATE TABLE c(id INTEGER PRIMARY KEY, b_id INTEGER REFERENCES b);
)sql");
    const auto Chains = ForeignKeyChains(TSchema::Read(Ring.Connection()));
    ASSERT_EQ(Chains.size(), 3u);
    EXPECT_EQ(ChainText(Chains[0]), "a > b(a_id) > c(b_id)");
}

TEST_F(DemoSchema, ResolvingFillsInTheMasterFields) {
    std::vector<TChainLevel> Chain = ParseChain("artists > albums(artistid) > tracks(AlbumId){Name} order Name");
    ResolveChain(Schema, Chain);
    // The link field was typed as artistid; the master field is filled from the primary key of
    // artists, in the spelling of the schema.
    EXPECT_EQ(Chain[1].MasterFields, "ArtistId");
    EXPECT_EQ(Chain[2].MasterFields, "AlbumId");
    // The primary key of playlist_track has two fields and cannot serve a single link field.
    // Naming TrackId on the top level settles which one is meant; without it the same chain is
    // among the refused ones below.
    Chain = ParseChain("playlist_track(TrackId) > tracks(TrackId)");
    ResolveChain(Schema, Chain);
    EXPECT_EQ(Chain[1].MasterFields, "TrackId") << "the key declared on the top level";
}

struct TProblem {
    const char* Chain;
    const char* MessagePart;
};

// Takes the parameter through WithParamInterface because DemoSchema already derives from
// testing::Test, which TestWithParam would bring in a second time.
class DemoSchemaRefuses : public DemoSchema, public testing::WithParamInterface<TProblem> {};

TEST_P(DemoSchemaRefuses, ChainsNamingTheProblem) {
    EXPECT_NE(ErrorOf(GetParam().Chain).find(GetParam().MessagePart), std::string::npos) << ErrorOf(GetParam().Chain);
}

// Each chain is well formed, so the refusal comes from the schema alone. In the second case
// ArtistID passes, as case is ignored, and the error is about AlbumKey one level further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoSchemaRefuses,
    testing::Values(
        TProblem{"artists > albumz(ArtistId)", "Table 'albumz' does not exist; its tables are artists, albums"},
        TProblem{"artists > albums(ArtistID) > tracks(AlbumKey)", "table 'tracks' has no field 'AlbumKey' (a link field)"},
        TProblem{"artists > albums(ArtistId){Titel}", "table 'albums' has no field 'Titel'"},
        TProblem{"artists order Nome", "table 'artists' has no field 'Nome' (an order field)"},
        TProblem{"artists > albums(ArtistId=Id)", "table 'artists' has no field 'Id' (a master field of 'albums')"},
        TProblem{"playlist_track > tracks(TrackId)",
                 "the primary key of 'playlist_track', which has 2 (PlaylistId, TrackId); name the master fields "
                 "each link field refers to, as in tracks(TrackId=TrackId)"},
        TProblem{"artists > albums(ArtistId, Title)", "'albums' links 2 field(s) (ArtistId, Title) to the primary key of 'artists', which has 1"},
        TProblem{"long_tracks > albums(AlbumId)", "table 'long_tracks' has no primary key"}));

}  // namespace
