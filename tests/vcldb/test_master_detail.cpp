// Master-detail chains: a table under a query under a table, re-reading only when the link
// values change and only once the detail is looked at, bookmarks outside the range, and the
// counted holding back of link events.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tempdatabase.h"
#include "vcldb/dbctrls.h"
#include "vcldb/dbtables.h"
#include "vcldb/faultinjection.h"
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
    // Cities over their streets on a connection of their own, opened now (so that a fault
    // injector made before watches it); both are owned by Own.
    std::pair<TTable*, TTable*> CityStreets(TComponent& Own) {
        auto* Database = new TDatabase(&Own);
        Database->DatabaseName = "own";
        Database->Params->Add("PATH=" + Db.Path());
        auto* Master = new TTable(&Own);
        Master->DatabaseName = "own";
        Master->TableName = "city";
        auto* Source = new TDataSource(&Own);
        Source->DataSet = Master;
        auto* Detail = new TTable(&Own);
        Detail->DatabaseName = "own";
        Detail->TableName = "street";
        Detail->IndexName = "street_city";
        Detail->MasterFields = "id";
        Detail->MasterSource = Source;
        Master->Open();
        Detail->Open();
        return {Master, Detail};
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

TEST_F(MasterDetail, TheLinkFollowsTheMastersFieldsAsTheyAreNow) {
    Cities->First();
    ASSERT_EQ(Names(Streets), (std::vector<std::string>{"w", "x"}));
    // Renamed while closed, the field no longer matches the column: opening makes a new one.
    Cities->Close();
    Cities->FieldByName("id")->SetFieldName("key");
    Cities->Open();
    Cities->Next();
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"y"})) << "the new field is followed";
    // A master without the field gives the detail no value to follow.
    delete Cities->FieldByName("id");
    Cities->First();
    EXPECT_TRUE(Streets->IsEmpty());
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

// Every reader of a detail whose master moved since it was read: each is the first to look at
// Streets after the country moved (Cities, the query between them, was not read either), and
// each sees the records of the new country's first city, never those of the old one.
struct PendingReader {
    const char* Name;
    int Country;  // moved onto from country 1 (A, first city a1: streets w, x): 2 (B) or 3 (C)
    std::function<std::string(TTable* Streets, TBookmark Z, vcltest::TTempDatabase& Db)> Read;
    std::string Expected;
};

class PendingDetail : public MasterDetail, public ::testing::WithParamInterface<PendingReader> {};

TEST_P(PendingDetail, TheFirstReaderAfterTheMastersMoveSeesTheNewRange) {
    const PendingReader& R = GetParam();
    ASSERT_TRUE(Countries->Locate("id", Variant(2), {}));
    TBookmark Z = Streets->GetBookmark();  // street z, of city b1
    Countries->First();
    ASSERT_EQ(Streets->FieldByName("name")->AsString(), "w") << "the range of city a1 read";
    ASSERT_TRUE(Countries->Locate("id", Variant(R.Country), {}));
    EXPECT_EQ(R.Read(Streets, Z, Db), R.Expected);
    EXPECT_EQ(Streets->IsEmpty() ? "" : Streets->FieldByName("city_id")->AsString(), R.Country == 2 ? "20" : "");
    EXPECT_EQ(Cities->IsEmpty() ? "" : Cities->FieldByName("name")->AsString(), R.Country == 2 ? "b1" : "");
    Streets->FreeBookmark(Z);
}

std::string NameOf(TDataSet* D) { return D->FieldByName("name")->AsString(); }

INSTANTIATE_TEST_SUITE_P(
    Readers, PendingDetail,
    ::testing::Values(
        PendingReader{"Field", 2, [](TTable* S, TBookmark, auto&) { return NameOf(S); }, "z"},
        PendingReader{"RecordCount", 2, [](TTable* S, TBookmark, auto&) { return IntToStr(S->RecordCount()); }, "1"},
        PendingReader{"Eof", 3, [](TTable* S, TBookmark, auto&) { return S->Eof() ? "eof" : "record"; }, "eof"},
        PendingReader{"Bof", 3, [](TTable* S, TBookmark, auto&) { return S->Bof() ? "bof" : "record"; }, "bof"},
        PendingReader{"IsEmpty", 3, [](TTable* S, TBookmark, auto&) { return S->IsEmpty() ? "empty" : "records"; }, "empty"},
        PendingReader{"Next", 2,
                      [](TTable* S, TBookmark, auto&) {
                          S->Next();
                          return NameOf(S) + (S->Eof() ? " eof" : "");
                      },
                      "z eof"},
        PendingReader{"Last", 2,
                      [](TTable* S, TBookmark, auto&) {
                          S->Last();
                          return NameOf(S);
                      },
                      "z"},
        PendingReader{"GetBookmark", 2,
                      [](TTable* S, TBookmark Z, auto&) {
                          TBookmark B = S->GetBookmark();
                          const int C = S->CompareBookmarks(B, Z);
                          S->FreeBookmark(B);
                          return IntToStr(C);
                      },
                      "0"},
        PendingReader{"BookmarkValid", 3,
                      [](TTable* S, TBookmark Z, auto&) { return S->BookmarkValid(Z) ? "valid" : "invalid"; }, "invalid"},
        PendingReader{"GotoBookmark", 2,
                      [](TTable* S, TBookmark Z, auto&) {
                          S->GotoBookmark(Z);
                          return NameOf(S);
                      },
                      "z"},
        PendingReader{"GotoBookmarkOutsideTheRange", 3,
                      [](TTable* S, TBookmark Z, auto&) {
                          try {
                              S->GotoBookmark(Z);
                          } catch (const EDatabaseError&) {
                              return std::string(S->Eof() ? "refused, empty" : "refused");
                          }
                          return NameOf(S);
                      },
                      "refused, empty"},
        PendingReader{"Locate", 2,
                      [](TTable* S, TBookmark, auto&) { return S->Locate("name", Variant("z"), {}) ? "found" : "none"; },
                      "found"},
        PendingReader{"Refresh", 2,
                      [](TTable* S, TBookmark, auto&) {
                          S->Refresh();
                          return NameOf(S);
                      },
                      "z"},
        PendingReader{"Edit", 2,
                      [](TTable* S, TBookmark, vcltest::TTempDatabase& Db) {
                          S->Edit();
                          S->FieldByName("name")->SetAsString("z2");
                          S->Post();
                          return Db.Scalar("SELECT name FROM street WHERE id = 103");
                      },
                      "z2"},
        PendingReader{"Insert", 2,
                      [](TTable* S, TBookmark, vcltest::TTempDatabase& Db) {
                          S->Insert();
                          S->FieldByName("name")->SetAsString("new");
                          S->Post();
                          return Db.Scalar("SELECT city_id FROM street WHERE name = 'new'");
                      },
                      "20"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The detail's controls and its own details are told as the master moves, as they were when
// the detail read at once; whatever they read then is the new record.
TEST_F(MasterDetail, ThoseToldOfTheMastersMoveReadTheNewRecord) {
    auto* Text = new TDBText(&Owner);
    Text->DataSource = StreetsDS;
    Text->DataField = "name";
    std::vector<std::string> Seen;
    struct TReader : TObject {
        std::vector<std::string>* Seen;
        TDataSet* D;
        void DataChange(TObject*, TField*) { Seen->push_back(D->IsEmpty() ? "" : D->FieldByName("name")->AsString()); }
    } Reader;
    Reader.Seen = &Seen;
    Reader.D = Cities;
    CitiesDS->OnDataChange = TDataChangeEvent(&Reader, &TReader::DataChange);
    EXPECT_EQ(Text->Caption(), "w");
    Countries->Next();
    EXPECT_EQ(Seen, (std::vector<std::string>{"b1"}));
    EXPECT_EQ(Text->Caption(), "z") << "the detail's detail followed";
    Countries->Next();
    EXPECT_EQ(Seen, (std::vector<std::string>{"b1", ""}));
    EXPECT_EQ(Text->Caption(), "");
    CitiesDS->OnDataChange = {};
}

// A master's move reads nothing of its details until one is looked at, and two moves before
// that read the range once; a bookmark into the detail then reads only its record.
TEST_F(MasterDetail, ADetailIsReadOnlyWhenLookedAt) {
    TFaultInjector Faults;  // watches the connections opened from here on
    TComponent Own(nullptr);
    const auto [Master, Detail] = CityStreets(Own);
    Detail->Next();
    TBookmark X = Detail->GetBookmark();  // street x of city a1 (10)
    Faults.Arm(0, fkIOError, {fsStep});
    Master->Next();
    Master->Next();
    EXPECT_EQ(Faults.Count(), 0) << "the masters' records are in their window, and the detail waits";
    EXPECT_EQ(NameOf(Detail), "z");
    EXPECT_EQ(Faults.Count(), 2) << "one statement, of the last master's range: its one row and its end";
    Master->First();
    Faults.Arm(0, fkIOError, {fsStep});
    Detail->GotoBookmark(X);
    EXPECT_EQ(NameOf(Detail), "x");
    EXPECT_EQ(Faults.Count(), 1) << "only the row of the record gone to";
    Detail->FreeBookmark(X);
}

// A deferred read failed at each of its operations in turn: the error goes to the reader, the
// detail then knows of no record rather than showing the old range, and the next First reads
// the master's records.
TEST_F(MasterDetail, AFailedDeferredReadLeavesNoStaleRecordAndFirstReadsAgain) {
    long Operations = 0;
    for (long N = 1; Operations == 0 || N <= Operations; ++N) {
        std::optional<TFaultInjector> Faults(std::in_place);
        TComponent Own(nullptr);
        const auto [Master, Detail] = CityStreets(Own);
        Master->Last();  // city b1 (20): street z
        Faults->Arm(Operations == 0 ? 0 : N);
        if (Operations == 0) {
            EXPECT_EQ(NameOf(Detail), "z");
            Operations = Faults->Count();
            ASSERT_GT(Operations, 0);
            N = 0;
            continue;
        }
        EXPECT_THROW(NameOf(Detail), EDatabaseError) << "operation " << N;
        EXPECT_TRUE(Faults->Fired());
        EXPECT_TRUE(Detail->IsEmpty() && Detail->Eof() && Detail->Bof()) << "operation " << N;
        Detail->First();
        EXPECT_EQ(Names(Detail), std::vector<std::string>{"z"}) << "operation " << N;
    }
}

struct TMoveHandler : TObject {
    std::function<void()> Act;
    void Scrolled(TDataSet*) {
        if (Act) std::exchange(Act, nullptr)();
    }
};

// The country's AfterScroll handler runs while the cities wait to be read, and closes or frees
// the country or the cities: nothing reads freed or stale records.
TEST_F(MasterDetail, AHandlerThatClosesOrFreesAMasterWhileItsDetailWaitsLeavesItsRecordsConsistent) {
    TMoveHandler H;
    Countries->AfterScroll = TDataSetNotifyEvent(&H, &TMoveHandler::Scrolled);
    H.Act = [&] { Countries->Close(); };
    Countries->Next();
    EXPECT_TRUE(Cities->Active && Cities->IsEmpty()) << "a closed master leaves no records";
    EXPECT_TRUE(Streets->IsEmpty());
    Countries->Open();
    EXPECT_EQ(Names(Cities), (std::vector<std::string>{"a1", "a2"}));
    Cities->First();
    EXPECT_EQ(Names(Streets), (std::vector<std::string>{"w", "x"}));

    H.Act = [&] { Cities->Close(); };
    Countries->Next();
    EXPECT_FALSE(Cities->Active);
    Cities->Open();
    EXPECT_EQ(NameOf(Cities), "b1");
    EXPECT_EQ(NameOf(Streets), "z");

    TTable* Top = Countries;
    H.Act = [Top] { delete Top; };
    Countries = nullptr;
    Top->First();
    EXPECT_EQ(CountriesDS->DataSet(), nullptr);
    EXPECT_TRUE(Cities->Active && Cities->IsEmpty()) << "it followed its master's going at once";
    EXPECT_TRUE(Streets->IsEmpty());
    delete Cities;
    Cities = nullptr;
    EXPECT_TRUE(Streets->Active && Streets->IsEmpty());
}

// A detail's own detail linked by a value the master's new record shares: it keeps its record
// and its edit, as when the master read at once and its link saw no change, and is only told.
TEST(PendingMasterDetail, ADetailWhoseMastersNewRecordCarriesTheSameValuesKeepsItsRecordAndEdit) {
    vcltest::TTempDatabase Db(
        "CREATE TABLE m (id INTEGER PRIMARY KEY);"
        "CREATE TABLE d (id INTEGER PRIMARY KEY, m_id INTEGER, code TEXT);"
        "CREATE INDEX d_m ON d (m_id);"
        "CREATE TABLE e (id INTEGER PRIMARY KEY, code TEXT, name TEXT);"
        "CREATE INDEX e_code ON e (code);"
        "INSERT INTO m VALUES (1), (2);"
        "INSERT INTO d VALUES (1, 1, 'k'), (2, 2, 'k'), (3, 2, 'j');"
        "INSERT INTO e VALUES (1, 'k', 'x'), (2, 'k', 'z'), (3, 'j', 'y');");
    TCounter C;
    TComponent Owner(nullptr);
    std::vector<TTable*> T;
    TDataSource* Master = nullptr;
    for (const auto& [Name, Index, Fields] : {std::tuple{"m", "", ""}, {"d", "d_m", "id"}, {"e", "e_code", "code"}}) {
        auto* Table = new TTable(&Owner);
        Table->DatabaseName = Db.Path();
        Table->TableName = Name;
        if (Master) {
            Table->IndexName = Index;
            Table->MasterFields = Fields;
            Table->MasterSource = Master;
        }
        Table->Open();
        T.push_back(Table);
        Master = new TDataSource(&Owner);
        Master->DataSet = Table;
    }
    C.Watch(Master);
    T[2]->Next();
    T[2]->Edit();
    T[2]->FieldByName("name")->SetAsString("z2");
    C.Changes = 0;
    T[0]->Next();
    EXPECT_EQ(T[2]->State(), dsEdit) << "the same code: nothing to post for";
    EXPECT_EQ(C.Changes, 0);
    T[2]->Cancel();
    T[0]->First();
    C.Changes = 0;
    T[0]->Next();
    EXPECT_EQ(C.Changes, 1) << "told while its master's record was not known yet";
    EXPECT_EQ(NameOf(T[2]), "z") << "and it kept its record";
    T[1]->Next();
    EXPECT_EQ(NameOf(T[2]), "y");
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

TEST_F(MemDataSetDetail, EmptyingTheDataSetLeavesNoRecordInItsRangeAtOnce) {
    Master->First();
    Detail->Append();
    Detail->FieldByName("master")->SetAsInteger(1);
    Detail->Post();
    Master->Next();  // the detail's range waits to be read
    Detail->EmptyDataSet();
    EXPECT_TRUE(Detail->IsEmpty() && Detail->Eof());
    EXPECT_EQ(Detail->RecordCount(), 0);
    Master->First();
    EXPECT_TRUE(Detail->IsEmpty());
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
