// Queries: parameters, ExecSQL, live queries writing through to their table, and queries that
// cannot be modified.
#include <gtest/gtest.h>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

const char* Script =
    "CREATE TABLE person (id INTEGER PRIMARY KEY, name TEXT NOT NULL, team INTEGER);"
    "CREATE TABLE team (id INTEGER PRIMARY KEY, title TEXT);"
    "INSERT INTO team VALUES (1, 'red'), (2, 'blue');"
    "INSERT INTO person VALUES (1, 'ann', 1), (2, 'bob', 2), (3, 'cy', 1);";

class Queries : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};
    TComponent Owner{nullptr};
    TQuery* Q = nullptr;
    void SetUp() override {
        Q = new TQuery(&Owner);
        Q->DatabaseName = Db.Path();
    }
};

TEST_F(Queries, ParametersAreParsedOnceAndKeepTheirValues) {
    Q->SQL->Add("SELECT name FROM person WHERE team = :team AND name <> ':no' AND id > :Min OR team = :TEAM");
    ASSERT_EQ(Q->Params->Count(), 2);
    EXPECT_EQ(Q->Params->Items(0)->Name(), "team");
    Q->ParamByName("team")->SetAsInteger(1);
    Q->ParamByName("min")->SetAsInteger(0);
    Q->SQL->Add("ORDER BY name");
    EXPECT_EQ(Q->ParamByName("team")->AsInteger(), 1) << "kept across a change of the text";
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), 2);
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "ann");
    EXPECT_THROW(Q->ParamByName("nope"), EDatabaseError);
    Q->SQL->Clear();
    EXPECT_FALSE(Q->Active) << "changing the text closes the query";
}

TEST_F(Queries, ExecSQLRunsStatementsWithoutRecords) {
    Q->SQL->Add("UPDATE person SET team = :t WHERE team = 1");
    Q->ParamByName("t")->SetAsInteger(2);
    Q->ExecSQL();
    EXPECT_EQ(Q->RowsAffected(), 2);
    EXPECT_FALSE(Q->Active);
    EXPECT_THROW(Q->Open(), EDatabaseError) << "an UPDATE has no records to open";
}

TEST_F(Queries, LiveQueryOverOneTableWritesThrough) {
    Q->SQL->Add("SELECT id, name, team FROM person WHERE team = 1 ORDER BY name");
    Q->RequestLive = true;
    Q->Open();
    ASSERT_TRUE(Q->CanModify());
    Q->Last();
    Q->Edit();
    Q->FieldByName("name")->SetAsString("cyd");
    Q->Post();
    EXPECT_EQ(Db.Scalar("SELECT name FROM person WHERE id = 3"), "cyd");
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "cyd");
    Q->Append();
    Q->FieldByName("name")->SetAsString("dee");
    Q->FieldByName("team")->SetAsInteger(1);
    Q->Post();
    EXPECT_EQ(Q->FieldByName("id")->AsInteger(), 4);
    EXPECT_EQ(Q->RecordCount(), 3);
    TBookmark B = Q->GetBookmark();
    Q->First();  // runs the query again: the new record is in its result
    Q->Delete();
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM person WHERE name = 'ann'"), "0");
    Q->GotoBookmark(B);
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "dee");
    Q->FreeBookmark(B);
}

struct ReadOnlyCase {
    const char* Name;
    const char* SQL;
    bool Live;
};

class ReadOnlyQueries : public Queries, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyQueries, ModifyingRaises) {
    Q->SQL->Add(GetParam().SQL);
    Q->RequestLive = GetParam().Live;
    Q->Open();
    EXPECT_FALSE(Q->CanModify());
    EXPECT_THROW(Q->Edit(), EDatabaseError);
    EXPECT_THROW(Q->Insert(), EDatabaseError);
    EXPECT_THROW(Q->Delete(), EDatabaseError);
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM person"), "3");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyQueries,
    ::testing::Values(ReadOnlyCase{"NotRequested", "SELECT id, name FROM person", false},
                      ReadOnlyCase{"Join", "SELECT p.id, t.title FROM person p JOIN team t ON t.id = p.team", true},
                      ReadOnlyCase{"Expression", "SELECT id, upper(name) FROM person", true},
                      ReadOnlyCase{"WithoutKey", "SELECT name FROM person", true}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& I) { return std::string(I.param.Name); });

TEST_F(Queries, ExpressionColumnsTakeTheTypeOfTheirValues) {
    Q->SQL->Add("SELECT count(*) AS n, avg(id) AS a, group_concat(name) AS g FROM person");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("n")->DataType(), ftInteger);
    EXPECT_EQ(Q->FieldByName("a")->DataType(), ftFloat);
    EXPECT_EQ(Q->FieldByName("g")->DataType(), ftString);
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 3);
}

TEST_F(Queries, AParameterWithItsOwnValueDoesNotFollowTheMaster) {
    auto* Teams = new TTable(&Owner);
    Teams->DatabaseName = Db.Path();
    Teams->TableName = "team";
    auto* DS = new TDataSource(&Owner);
    DS->DataSet = Teams;
    Q->SQL->Add("SELECT name FROM person WHERE team = :id AND id >= :low ORDER BY id");
    Q->DataSource = DS;
    Q->ParamByName("low")->SetAsInteger(2);
    Teams->Open();
    Q->Open();
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "cy") << "team 1 from the master, low from the parameter";
    Teams->Next();
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "bob");
    delete DS;
    EXPECT_EQ(Q->DataSource(), nullptr);
}

}  // namespace
