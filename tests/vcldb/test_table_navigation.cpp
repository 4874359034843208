// Tables: walking across page boundaries, bookmarks by key, Locate and GotoCurrent.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// 300 items: more than several pages of the table cursor, with a nullable, non-unique column.
std::string ItemsScript() {
    std::string S =
        "CREATE TABLE item (id INTEGER PRIMARY KEY, grp INTEGER NOT NULL, name TEXT);"
        "CREATE INDEX item_grp ON item (grp);"
        "CREATE INDEX item_name_desc ON item (name DESC);";
    S += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
         "INSERT INTO item (id, grp, name) SELECT i, i % 3, CASE WHEN i % 10 = 0 THEN NULL ELSE printf('n%03d', i) END FROM n;";
    return S;
}

class TableNavigation : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{ItemsScript()};
    TComponent Owner{nullptr};
    TTable* T = MakeTable();

    TTable* MakeTable() {
        auto* Table = new TTable(&Owner);
        Table->DatabaseName = Db.Path();
        Table->TableName = "item";
        return Table;
    }
    std::vector<std::string> WalkForward(TDataSet* D, const char* Field) {
        std::vector<std::string> R;
        for (D->First(); !D->Eof(); D->Next()) R.push_back(D->FieldByName(Field)->AsString());
        return R;
    }
};

TEST_F(TableNavigation, WalksEveryRecordForwardAndBackInKeyOrder) {
    T->Open();
    EXPECT_TRUE(T->Bof());
    EXPECT_EQ(T->RecordCount(), 300);
    std::vector<int> Ids;
    for (; !T->Eof(); T->Next()) Ids.push_back(T->FieldByName("id")->AsInteger());
    ASSERT_EQ(Ids.size(), 300u);
    for (int I = 0; I < 300; ++I) EXPECT_EQ(Ids[static_cast<std::size_t>(I)], I + 1);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 300) << "Next at the end stays on the last record";

    int Back = 0;
    for (T->Last(); !T->Bof(); T->Prior()) ++Back;
    EXPECT_EQ(Back, 300);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 1);
}

// A range longer than the records a cursor keeps: walked to its end and all the way back, the
// records it dropped on the way are read again in order, and a bookmark of the first one
// still finds it.
TEST_F(TableNavigation, ALongRangeWalksBackPastTheRecordsItLeftBehind) {
    Db.Exec("WITH RECURSIVE n(i) AS (SELECT 301 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO item (id, grp, name) SELECT i, i % 3, printf('n%05d', i) FROM n;");
    T->Open();
    TBookmark First = T->GetBookmark();
    int Forward = 1;
    for (T->Next(); !T->Eof(); T->Next()) ++Forward;
    EXPECT_EQ(Forward, 20000);
    int Expected = 20000;
    bool InOrder = true;
    for (; !T->Bof(); T->Prior()) InOrder = InOrder && T->FieldByName("id")->AsInteger() == Expected--;
    EXPECT_TRUE(InOrder);
    EXPECT_EQ(Expected, 0);
    T->Last();
    T->GotoBookmark(First);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 1);
    T->FreeBookmark(First);
}

// A record the window holds already, moved elsewhere to where the walk reads next, is not
// shown a second time: forward (grp 0 to 2), and backward (grp 2 to 0).
TEST_F(TableNavigation, ARecordMovedAheadOfTheWalkElsewhereIsShownOnce) {
    T->IndexFieldNames = "grp";
    T->Open();
    auto Walk = [&](bool Forward) {
        std::set<int> Seen;
        int Count = 0;
        for (int I = 0; I < 5; ++I) Forward ? T->Next() : T->Prior();
        Db.Exec(Forward ? "UPDATE item SET grp = 2 WHERE id = 3" : "UPDATE item SET grp = 0 WHERE id = 299");
        for (; !(Forward ? T->Eof() : T->Bof()); Forward ? T->Next() : T->Prior()) {
            Seen.insert(T->FieldByName("id")->AsInteger());
            ++Count;
        }
        return std::pair(Count, Seen.size());
    };
    T->First();
    EXPECT_EQ(Walk(true), std::pair(295, std::size_t{295}));
    T->Last();
    EXPECT_EQ(Walk(false), std::pair(295, std::size_t{295}));
}

TEST_F(TableNavigation, DescendingIndexWithNullsKeepsSQLiteOrderInBothDirections) {
    T->IndexName = "item_name_desc";
    T->Open();
    std::vector<std::string> Forward = WalkForward(T, "name");
    ASSERT_EQ(Forward.size(), 300u);
    EXPECT_EQ(Forward.front(), "n299");
    EXPECT_EQ(Forward[269], "n001");
    EXPECT_EQ(Forward[270], "") << "nulls come last in descending order";
    std::vector<std::string> Backward;
    for (T->Last(); !T->Bof(); T->Prior()) Backward.push_back(T->FieldByName("name")->AsString());
    std::reverse(Backward.begin(), Backward.end());
    EXPECT_EQ(Forward, Backward);
}

TEST_F(TableNavigation, MoveByCountsOnlyTheRecordsActuallyMoved) {
    T->Open();
    EXPECT_EQ(T->MoveBy(250), 250);
    EXPECT_EQ(T->MoveBy(100), 49);
    EXPECT_TRUE(T->Eof());
    EXPECT_EQ(T->MoveBy(-400), -299);
    EXPECT_TRUE(T->Bof());
}

TEST_F(TableNavigation, BookmarkSurvivesRereadAndNeedsNoWalk) {
    T->Open();
    T->MoveBy(200);
    TBookmark B = T->GetBookmark();
    T->First();
    T->Refresh();
    T->GotoBookmark(B);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 201);
    EXPECT_FALSE(T->Bof());
    EXPECT_FALSE(T->Eof());
    // Neighbours are read from the bookmarked record, not from the start.
    T->Prior();
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 200);
    T->Next();
    T->Next();
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 202);
    T->FreeBookmark(B);
}

// Row ids that fit in a bookmark's handle and those that do not (negative, or beyond 48 bits)
// are found again alike, and each is refused by another dataset.
TEST_F(TableNavigation, BookmarksOfSmallAndLargeRowIdsGoBackToTheirRecords) {
    Db.Exec("INSERT INTO item (id, grp, name) VALUES (-5, 0, 'neg'), (1125899906842624, 0, 'big')");
    T->Open();
    TTable* Other = MakeTable();
    Other->Open();
    for (const char* Name : {"n001", "neg", "big"}) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(T->Locate("name", Variant(Name), {}));
        TBookmark B = T->GetBookmark();
        T->Last();
        EXPECT_TRUE(T->BookmarkValid(B));
        T->GotoBookmark(B);
        EXPECT_EQ(T->FieldByName("name")->AsString(), Name);
        EXPECT_THROW(Other->FreeBookmark(B), EDatabaseError);
        T->FreeBookmark(B);
    }
}

TEST_F(TableNavigation, AfterRereadBookmarkOfARecordDeletedElsewhereIsInvalid) {
    T->Open();
    T->MoveBy(10);
    TBookmark B = T->GetBookmark();
    Db.Exec("DELETE FROM item WHERE id = 11");
    T->First();
    T->Next();
    EXPECT_FALSE(T->BookmarkValid(B));
    EXPECT_THROW(T->GotoBookmark(B), EDatabaseError);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 2) << "a failed GotoBookmark does not move";
    T->FreeBookmark(B);
}

TEST_F(TableNavigation, EmptyTableIsBofAndEofWithoutBookmark) {
    Db.Exec("DELETE FROM item");
    T->Open();
    EXPECT_TRUE(T->Bof());
    EXPECT_TRUE(T->Eof());
    EXPECT_TRUE(T->IsEmpty());
    EXPECT_EQ(T->GetBookmark(), nullptr);
    EXPECT_TRUE(T->FieldByName("name")->IsNull());
    EXPECT_THROW(T->Delete(), EDatabaseError);
}

// Deleting the last record, or a Refresh that finds the current record gone, used to leave
// Bof false although the dataset was empty or stood on its first record.
TEST_F(TableNavigation, RegressionDeleteAndRefreshThatLandOnTheBeginningSetBof) {
    Db.Exec("DELETE FROM item WHERE id > 2");
    T->Open();
    T->Next();
    Db.Exec("DELETE FROM item WHERE id = 2");
    T->Refresh();
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 1) << "the current record is gone: the first one";
    EXPECT_TRUE(T->Bof());
    EXPECT_FALSE(T->Eof());

    T->Delete();
    EXPECT_TRUE(T->IsEmpty());
    EXPECT_TRUE(T->Bof()) << "deleting the last record leaves an empty dataset";
    EXPECT_TRUE(T->Eof());

    Db.Exec("INSERT INTO item (id, grp) VALUES (7, 0)");
    T->Refresh();
    T->Next();
    Db.Exec("DELETE FROM item");
    T->Refresh();
    EXPECT_TRUE(T->Bof()) << "emptied elsewhere";
    EXPECT_TRUE(T->Eof());
}

struct LocateCase {
    const char* Name;
    const char* Fields;
    std::vector<Variant> Values;
    TLocateOptions Options;
    int ExpectedId;  // 0: not found
};

class TableLocate : public TableNavigation, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(TableLocate, FindsTheFirstMatchInIndexOrderOrStays) {
    const LocateCase& C = GetParam();
    T->IndexName = "item_grp";
    T->Open();
    T->MoveBy(5);
    const int Before = T->FieldByName("id")->AsInteger();
    Variant Values = C.Values.size() == 1 ? C.Values[0] : VarArrayCreate(0, static_cast<int>(C.Values.size()) - 1);
    if (C.Values.size() > 1)
        for (std::size_t I = 0; I < C.Values.size(); ++I) Values[static_cast<int>(I)] = C.Values[I];
    const bool Found = T->Locate(C.Fields, Values, C.Options);
    EXPECT_EQ(Found, C.ExpectedId != 0);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), C.ExpectedId ? C.ExpectedId : Before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableLocate,
    ::testing::Values(LocateCase{"Key", "id", {Variant(123)}, {}, 123},
                      LocateCase{"KeyAsText", "id", {Variant("77")}, {}, 77},
                      LocateCase{"TwoFields", "grp;name", {Variant(2), Variant("n002")}, {}, 2},
                      LocateCase{"NullValue", "name", {Variant::Null()}, {}, 30},
                      LocateCase{"CaseInsensitive", "name", {Variant("N045")}, {loCaseInsensitive}, 45},
                      LocateCase{"CaseSensitiveMisses", "name", {Variant("N045")}, {}, 0},
                      LocateCase{"PartialKey", "name", {Variant("n29")}, {loPartialKey}, 291},
                      LocateCase{"Missing", "id", {Variant(999)}, {}, 0},
                      LocateCase{"NotANumber", "id", {Variant("abc")}, {}, 0}),
    [](const ::testing::TestParamInfo<LocateCase>& I) { return std::string(I.param.Name); });

TEST_F(TableNavigation, GotoCurrentFollowsAnotherTableOnTheSameTable) {
    TTable* Other = MakeTable();
    Other->IndexName = "item_name_desc";
    Other->Open();
    Other->MoveBy(17);
    const int Id = Other->FieldByName("id")->AsInteger();
    T->Open();
    T->GotoCurrent(Other);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), Id);
    T->Next();
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), Id + 1) << "this table keeps its own order";

    TTable* Foreign = new TTable(&Owner);
    Foreign->DatabaseName = Db.Path();
    Foreign->TableName = "other";
    Db.Exec("CREATE TABLE other (id INTEGER PRIMARY KEY); INSERT INTO other VALUES (1)");
    Foreign->Open();
    EXPECT_THROW(T->GotoCurrent(Foreign), EDatabaseError);
}

TEST_F(TableNavigation, GotoCurrentOutsideTheRangeRaises) {
    TDataSource* DS = new TDataSource(&Owner);
    TTable* Master = new TTable(&Owner);
    Master->DatabaseName = Db.Path();
    Master->TableName = "item";
    DS->DataSet = Master;
    T->MasterSource = DS;
    T->MasterFields = "grp";
    T->IndexName = "item_grp";
    Master->Open();  // stands on id 1, whose grp is 1
    T->Open();
    TTable* Whole = MakeTable();
    Whole->Open();
    Whole->Locate("id", Variant(3), {});  // grp 0
    EXPECT_THROW(T->GotoCurrent(Whole), EDatabaseError);
    Whole->Locate("id", Variant(4), {});  // grp 1
    T->GotoCurrent(Whole);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 4);
}

}  // namespace

TEST_F(TableNavigation, ADatasetFreesTheBookmarksStillOutstandingAndRefusesForeignOnes) {
    T->Open();
    TTable* Other = MakeTable();
    Other->Open();
    TBookmark Mine = T->GetBookmark();
    TBookmark Theirs = Other->GetBookmark();
    EXPECT_THROW(T->FreeBookmark(Theirs), EDatabaseError);
    EXPECT_TRUE(Other->BookmarkValid(Theirs));
    delete Other;  // frees Theirs; the leak checker sees nothing left
    T->FreeBookmark(Mine);
    T->FreeBookmark(nullptr);
}

TEST_F(TableNavigation, BookmarksOfOneRecordCompareEqualAndOthersDoNot) {
    T->Open();
    TBookmark First = T->GetBookmark();
    T->Next();
    TBookmark Second = T->GetBookmark();
    T->Prior();
    TBookmark Again = T->GetBookmark();
    EXPECT_EQ(T->CompareBookmarks(First, Again), 0);
    EXPECT_NE(T->CompareBookmarks(First, Second), 0);
    EXPECT_EQ(T->CompareBookmarks(First, Second), -T->CompareBookmarks(Second, First));
    EXPECT_EQ(T->CompareBookmarks(nullptr, nullptr), 0);
    EXPECT_NE(T->CompareBookmarks(First, nullptr), 0);
    for (TBookmark B : {First, Second, Again}) T->FreeBookmark(B);
}

namespace {
// Asks, when told that a dataset goes, which of the bookmarks it holds that dataset issued.
class TBookmarkHolder : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TBookmark> Held;
    std::vector<bool> IssuedByTheDeparted;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (Operation == opRemove)
            for (TBookmark B : Held) IssuedByTheDeparted.push_back(TDataSet::BookmarkIssuer(B) == AComponent);
        TComponent::Notification(AComponent, Operation);
    }
};
}  // namespace

// A bookmark names the dataset that issued it, whether it carries its key or is a heap block,
// up to the dataset's destruction, whose partners are told while its bookmarks are still its
// own; a tag is never shared by two live datasets, however many come and go between them.
TEST_F(TableNavigation, ABookmarkNamesItsLiveIssuerAndNoOtherDatasetTakesItsTag) {
    Db.Exec("INSERT INTO item (id, grp, name) VALUES (1125899906842624, 0, 'big')");
    T->Open();
    TBookmarkHolder Holder(nullptr);
    for (const char* Name : {"n001", "big"}) {
        ASSERT_TRUE(T->Locate("name", Variant(Name), {}));
        Holder.Held.push_back(T->GetBookmark());
        EXPECT_EQ(TDataSet::BookmarkIssuer(Holder.Held.back()), T) << Name;
    }
    EXPECT_EQ(TDataSet::BookmarkIssuer(nullptr), nullptr);
    int Taken = 0;
    for (int I = 0; I < 33000; ++I) {  // every tag comes round once
        std::unique_ptr<TTable> Passing(MakeTable());
        Taken += TDataSet::BookmarkIssuer(Holder.Held[0]) != T;
    }
    EXPECT_EQ(Taken, 0) << "the live dataset's tag was given to another";
    TTable* Other = MakeTable();
    Other->Open();
    ASSERT_TRUE(Other->Locate("name", Variant("n001"), {}));
    TBookmark Theirs = Other->GetBookmark();
    EXPECT_EQ(TDataSet::BookmarkIssuer(Theirs), Other);
    EXPECT_EQ(TDataSet::BookmarkIssuer(Holder.Held[0]), T);
    EXPECT_THROW(T->FreeBookmark(Theirs), EDatabaseError);
    Other->FreeBookmark(Theirs);

    Holder.FreeNotification(T);
    delete T;
    EXPECT_EQ(Holder.IssuedByTheDeparted, (std::vector<bool>{true, true}));
    EXPECT_EQ(TDataSet::BookmarkIssuer(Holder.Held[0]), nullptr) << "a key in the handle outlives its dataset";
}
