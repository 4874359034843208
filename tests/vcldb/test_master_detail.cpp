// Master-detail chains: a table under a query under a table, re-reading only when the link
// values change, bookmarks outside the range, and the counted holding back of link events.
#include <gtest/gtest.h>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"
#include "vcldb/memdataset.h"

using namespace vcl;

namespace {

const char* ChainScript =
    "CREATE TABLE country (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE city (id INTEGER PRIMARY KEY, country_id INTEGER NOT NULL REFERENCES country(id), name TEXT);"
    "CREATE TABLE street (id INTEGER PRIMARY KEY, city_id INTEGER NOT NULL, name TEXT);"
    "CREATE INDEX street_city ON street (city_id, name);"
    "INSERT INTO country VALUES (1, 'A'), (2, 'B'), (3, 'C');"
    "INSERT INTO city VALUES (10, 1, 'a1'), (11, 1, 'a2'), (20, 2, 'b1');"
    "INSERT INTO street VALUES (100, 10, 'x'), (101, 10, 'w'), (102, 11, 'y'), (103, 20, 'z');";

// Counts what a data source is told.
struct TCounter : TObject {
    int Changes = 0;
    int States = 0;
    void DataChange(TObject*, TField*) { ++Changes; }
    void StateChange(TObject*) { ++States; }
    void Watch(TDataSource* DS) {
        DS->OnDataChange = TDataChangeEvent(this, &TCounter::DataChange);
        DS->OnStateChange = TNotifyEvent(this, &TCounter::StateChange);
    }
};

class MasterDetail : public ::testing::Test {
protected:
    TCounter C;  // outlives the data sources that call it
    vcltest::TTempDatabase Db{ChainScript};
    TComponent Owner{nullptr};
    TTable* Countries = new TTable(&Owner);
    TDataSource* CountriesDS = new TDataSource(&Owner);
    TQuery* Cities = new TQuery(&Owner);
    TDataSource* CitiesDS = new TDataSource(&Owner);
    TTable* Streets = new TTable(&Owner);
    TDataSource* StreetsDS = new TDataSource(&Owner);

    void SetUp() override {
        Countries->DatabaseName = Db.Path();
        Countries->TableName = "country";
        CountriesDS->DataSet = Countries;
        Cities->DatabaseName = Db.Path();
        Cities->SQL->Add("SELECT id, name FROM city WHERE country_id = :id ORDER BY name");
        Cities->DataSource = CountriesDS;
        CitiesDS->DataSet = Cities;
        Streets->DatabaseName = Db.Path();
        Streets->TableName = "street";
        Streets->IndexName = "street_city";
        Streets->MasterFields = "id";
        Streets->MasterSource = CitiesDS;
        StreetsDS->DataSet = Streets;
        Countries->Open();
        Cities->Open();
        Streets->Open();
    }
    static std::vector<std::string> Names(TDataSet* D) {
        std::vector<std::string> R;
        for (D->First(); !D->Eof(); D->Next()) R.push_back(D->FieldByName("name")->AsString());
        return R;
    }
};

TEST_F(MasterDetail, EachLevelHoldsTheRecordsOfItsMastersRecord) {
    EXPECT_EQ(Names(Cities), (std::vector<std::string>{"a1", "a2"}));
    Cities->First();
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"w", "x"})) << "in index order: city_id, name";
    Cities->Next();
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"y"}));
    Countries->Locate("id", Variant(2), {});
    EXPECT_EQ(Cities->FieldByName("name")->AsString(), "b1");
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"z"}));
    Countries->Locate("id", Variant(3), {});
    EXPECT_TRUE(Cities->IsEmpty());
    EXPECT_TRUE(Streets->IsEmpty()) << "an empty master leaves its detail empty";
    EXPECT_TRUE(Streets->Eof());
}

TEST_F(MasterDetail, MovingTheMasterOntoTheSameLinkValuesReadsNothing) {
    C.Watch(StreetsDS);
    Cities->First();
    TBookmark B = Cities->GetBookmark();
    C.Changes = 0;
    // A record written elsewhere shows only when the detail reads its range again.
    Db.Exec("INSERT INTO street VALUES (104, 10, 'v')");
    Cities->GotoBookmark(B);
    Countries->Refresh();  // the same country: the query keeps its parameter value
    EXPECT_EQ(C.Changes, 0);
    EXPECT_EQ(Streets->FieldByName("name")->AsString(), "w") << "still the range as last read";
    Streets->Last();
    Streets->First();
    EXPECT_EQ(Streets->FieldByName("name")->AsString(), "v") << "First re-reads the range";
    Cities->Next();
    EXPECT_GE(C.Changes, 1) << "a new master record re-reads";
    EXPECT_EQ(Streets->FieldByName("name")->AsString(), "y");
    Cities->FreeBookmark(B);
}

TEST_F(MasterDetail, BookmarksWorkAcrossRereadsButNotOutsideTheRange) {
    Cities->First();
    Streets->Last();
    TBookmark X = Streets->GetBookmark();  // "x" of city a1
    Cities->Next();
    EXPECT_FALSE(Streets->BookmarkValid(X));
    EXPECT_THROW(Streets->GotoBookmark(X), EDatabaseError);
    Cities->Prior();
    Streets->GotoBookmark(X);
    EXPECT_EQ(Streets->FieldByName("name")->AsString(), "x");
    Streets->FreeBookmark(X);

    Countries->Locate("id", Variant(2), {});
    TBookmark City = Cities->GetBookmark();
    Countries->First();
    EXPECT_THROW(Cities->GotoBookmark(City), EDatabaseError) << "a query re-run for another master";
    Countries->Locate("id", Variant(2), {});
    Cities->GotoBookmark(City);
    EXPECT_EQ(Cities->FieldByName("name")->AsString(), "b1");
    Cities->FreeBookmark(City);
}

TEST_F(MasterDetail, InsertingIntoADetailTakesTheMastersLinkValues) {
    Cities->Locate("name", Variant("a2"), {});
    Streets->Insert();
    Streets->FieldByName("name")->SetAsString("new");
    Streets->Post();
    EXPECT_EQ(Db.Scalar("SELECT city_id FROM street WHERE name = 'new'"), "11");
    Streets->First();
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"new", "y"}));
}

TEST_F(MasterDetail, DisabledControlsHoldBackLinksUntilTheLastEnable) {
    C.Watch(CitiesDS);
    Cities->First();
    C.Changes = 0;
    Cities->DisableControls();
    Cities->DisableControls();
    EXPECT_TRUE(Cities->ControlsDisabled());
    Cities->Next();
    EXPECT_EQ(C.Changes, 0);
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"w", "x"})) << "the detail did not follow yet";
    Cities->EnableControls();
    EXPECT_EQ(C.Changes, 0) << "still disabled once";
    Cities->EnableControls();
    EXPECT_FALSE(Cities->ControlsDisabled());
    EXPECT_EQ(C.Changes, 1) << "told once";
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"y"}));
    Cities->EnableControls();  // one too many is ignored
    EXPECT_EQ(C.Changes, 1);
}

TEST_F(MasterDetail, ClosingTheMasterEmptiesTheDetailAndReopeningRefills) {
    Countries->Close();
    EXPECT_TRUE(Cities->Active) << "a detail stays open";
    EXPECT_TRUE(Cities->IsEmpty());
    EXPECT_TRUE(Streets->IsEmpty());
    Countries->Open();
    EXPECT_EQ(Cities->FieldByName("name")->AsString(), "a1");
    EXPECT_FALSE(Streets->IsEmpty());
}

TEST_F(MasterDetail, DestroyingAMasterSourceClearsTheReferences) {
    delete CitiesDS;
    EXPECT_EQ(Streets->MasterSource(), nullptr);
    EXPECT_EQ(Streets->GetDataSource(), nullptr);
    EXPECT_EQ(Streets->RecordCount(), 4) << "without a master the whole table";
    delete Cities;
    EXPECT_EQ(CountriesDS->LinkCount(), 0);
    delete Countries;
    EXPECT_EQ(CountriesDS->DataSet(), nullptr);
}

TEST_F(MasterDetail, CircularLinksAreRefused) {
    TDataSource* StreetsSource = StreetsDS;
    Countries->Close();
    EXPECT_THROW(Countries->MasterSource = StreetsSource, EDatabaseError);
    EXPECT_THROW(Streets->MasterSource = StreetsSource, EDatabaseError);
}

TEST_F(MasterDetail, ChainReportsEachDatasetsMasterThroughOneOperation) {
    EXPECT_EQ(Streets->GetDataSource(), CitiesDS);
    EXPECT_EQ(Cities->GetDataSource(), CountriesDS);
    EXPECT_EQ(Countries->GetDataSource(), nullptr);
    EXPECT_TRUE(Streets->IsLinkedTo(CountriesDS));
    EXPECT_TRUE(Streets->Is<TTable>());
    EXPECT_TRUE(Cities->Is<TQuery>());
    EXPECT_THROW(As<TTable>(static_cast<TDataSet*>(Cities)), EInvalidCast);
}

// Two in-memory masters (ids 1 and 2) and an in-memory detail linked to them by "master".
class MemDataSetDetail : public ::testing::Test {
protected:
    void SetUp() override {
        Master->FieldDefs->Add("id", ftInteger);
        Master->Open();
        for (int I = 1; I <= 2; ++I) {
            Master->Append();
            Master->FieldByName("id")->SetAsInteger(I);
            Master->Post();
        }
        DS->DataSet = Master;
        Detail->FieldDefs->Add("master", ftInteger);
        Detail->FieldDefs->Add("text", ftString, 20);
        Detail->MasterSource = DS;
        Detail->MasterFields = "id";
        Detail->DetailFields = "master";
        Detail->Open();
    }
    TComponent Owner{nullptr};
    TMemDataSet* Master = new TMemDataSet(&Owner);
    TDataSource* DS = new TDataSource(&Owner);
    TMemDataSet* Detail = new TMemDataSet(&Owner);
};

TEST_F(MemDataSetDetail, AnotherClassOfDatasetFollowsItsMasterToo) {
    for (int I : {1, 2, 2}) {
        Detail->Append();
        Detail->FieldByName("master")->SetAsInteger(I);
        Detail->FieldByName("text")->SetAsString("t" + IntToStr(I));
        Detail->Post();
    }
    Master->First();
    EXPECT_EQ(Detail->RecordCount(), 1);
    Master->Next();
    EXPECT_EQ(Detail->RecordCount(), 2);
    EXPECT_FALSE(Detail->Is<TTable>() || Detail->Is<TQuery>());
    EXPECT_EQ(Detail->GetDataSource(), DS);
    Master->Close();
    Master->Open();
    EXPECT_EQ(Master->RecordCount(), 2) << "records stay across Close and Open";
}

// A record appended to an in-memory detail without its link field set used to get no link
// values, vanish from the range once posted, and leave another record current.
TEST_F(MemDataSetDetail, RegressionARecordInsertedUnderTheMasterTakesItsLinkValuesAndStaysCurrent) {
    Master->First();
    for (const char* Text : {"a", "b"}) {
        Detail->Append();
        EXPECT_EQ(Detail->FieldByName("master")->AsInteger(), 1);
        Detail->FieldByName("text")->SetAsString(Text);
        Detail->Post();
        EXPECT_EQ(Detail->FieldByName("text")->AsString(), Text) << "the posted record is current";
    }
    EXPECT_EQ(Detail->RecordCount(), 2);
    Master->Next();
    EXPECT_TRUE(Detail->IsEmpty());
}

// A master's link value that is not of its field's type stopped the master's move with a
// conversion error; the detail follows it as stored.
TEST(MasterLink, RegressionAMasterValueOfAnotherTypeIsFollowedAsStored) {
    vcltest::TTempDatabase Db(
        "CREATE TABLE m (id INTEGER PRIMARY KEY, code INTEGER);"
        "CREATE TABLE d (id INTEGER PRIMARY KEY, code INTEGER);"
        "CREATE INDEX d_code ON d (code);"
        "INSERT INTO m VALUES (1, 7), (2, 'x7');"
        "INSERT INTO d VALUES (1, 7), (2, 'x7'), (3, 'x7'), (4, 8);");
    TComponent Owner(nullptr);
    auto* M = new TTable(&Owner);
    M->DatabaseName = Db.Path();
    M->TableName = "m";
    auto* Source = new TDataSource(&Owner);
    Source->DataSet = M;
    auto* D = new TTable(&Owner);
    D->DatabaseName = Db.Path();
    D->TableName = "d";
    D->IndexName = "d_code";
    D->MasterFields = "code";
    D->MasterSource = Source;
    M->Open();
    D->Open();
    EXPECT_EQ(D->RecordCount(), 1);
    M->Next();
    EXPECT_EQ(D->RecordCount(), 2);
    EXPECT_EQ(D->FieldByName("id")->AsInteger(), 2);
}

}  // namespace
