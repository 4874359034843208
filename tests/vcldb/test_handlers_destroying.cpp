// Application handlers that destroy, close or move the dataset or data source they were called
// from: the operation under way stops instead of going on in freed memory, on a closed cursor,
// or on another record; a write that cannot be made says so.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// Runs moves, edits, posts and closes on a table while a handler of one of its events frees or
// closes it, and checks that the operation ends there. T is the master, and DS passes its events
// on to links, among them a detail table on "d". The helper objects take their target, clear the
// pointer and then act, so a second call does nothing and a null target afterwards proves that the
// handler ran. Later tests do the same to a detail, to the data source and to single links.
const char* Script =
    "CREATE TABLE m (id INTEGER PRIMARY KEY, g INTEGER);"
    "CREATE TABLE d (id INTEGER PRIMARY KEY, mg INTEGER, v INTEGER);"
    "CREATE INDEX d_mg ON d (mg);"
    "CREATE INDEX m_g ON m (g);"
    "INSERT INTO m VALUES (1, 10), (2, 20), (3, 30);"
    "INSERT INTO d VALUES (1, 10, 0), (2, 20, 0), (3, 30, 0);";

// Frees its dataset from whichever handler it is bound to, once.
struct TDestroyer {
    TDataSet* Target = nullptr;
    void Free() {
        TDataSet* D = Target;
        // Cleared before the delete, because freeing an open dataset can raise events that lead
        // back here. They then find null, and deleting null does nothing.
        Target = nullptr;
        delete D;
    }
    // One method for each event signature, as an event can be bound just to a method with its own
    // parameters.
    void DataSetEvent(TDataSet*) { Free(); }
    void DataChange(TObject*, TField*) { Free(); }
    void StateChange(TObject*) { Free(); }
};

class HandlerDestroys : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};
    TComponent Owner{nullptr};
    TTable* T = nullptr;
    TDataSource* DS = nullptr;
    TDestroyer Destroyer;

    void SetUp() override {
        T = new TTable(&Owner);
        T->DatabaseName = Db.Path();
        T->TableName = "m";
        T->Open();
        // On record 2 of 3, so that a step in either direction has a record to arrive at and
        // raises its events.
        T->Next();
        DS = new TDataSource(&Owner);
        DS->DataSet = T;
        Destroyer.Target = T;
    }

    // The table "d" following the master through DS, open.
    TTable* OpenDetail() {
        auto* Detail = new TTable(&Owner);
        Detail->DatabaseName = Db.Path();
        Detail->TableName = "d";
        // The index on mg serves the match with g of the master. With the master on record 2, g is
        // 20 and the detail shows record 2 of "d".
        Detail->IndexName = "d_mg";
        Detail->MasterFields = "g";
        Detail->MasterSource = DS;
        Detail->Open();
        return Detail;
    }
};

// The event the destroyer is bound to: the first four belong to the dataset, the last two to its
// data source.
enum TWhere : std::uint8_t { BeforeScroll, AfterOpen, BeforeClose, BeforePost, DataChange, StateChange };

struct DestroyCase {
    const char* Name;
    TWhere Where;
    std::function<void(TTable*)> Operation;
};

// Takes the parameter as a separate interface, because HandlerDestroys is already a test class;
// the plain tests and the table of cases share one setup this way.
class HandlerDestroysDuring : public HandlerDestroys, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(HandlerDestroysDuring, RegressionTheOperationStopsOnceItsDatasetIsFreed) {
    const DestroyCase& C = GetParam();
    // Bound after SetUp, so opening the table and linking the source have not used up the single
    // call.
    switch (C.Where) {
        case BeforeScroll: T->BeforeScroll = TDataSetNotifyEvent(&Destroyer, &TDestroyer::DataSetEvent); break;
        case AfterOpen: T->AfterOpen = TDataSetNotifyEvent(&Destroyer, &TDestroyer::DataSetEvent); break;
        case BeforeClose: T->BeforeClose = TDataSetNotifyEvent(&Destroyer, &TDestroyer::DataSetEvent); break;
        case BeforePost: T->BeforePost = TDataSetNotifyEvent(&Destroyer, &TDestroyer::DataSetEvent); break;
        case DataChange: DS->OnDataChange = TDataChangeEvent(&Destroyer, &TDestroyer::DataChange); break;
        case StateChange: DS->OnStateChange = TNotifyEvent(&Destroyer, &TDestroyer::StateChange); break;
    }
    // T points to freed memory after this, so the checks below ask the destroyer and the data
    // source and not the table.
    C.Operation(T);
    EXPECT_EQ(Destroyer.Target, nullptr) << "the handler ran";
    // The data source outlives its dataset and must have let go of it.
    EXPECT_EQ(DS->GetDataSet(), nullptr);
}

// Leaves the table in edit state with a changed field, so that Post and Cancel have something to
// act on.
void Modify(TTable* T) {
    T->Edit();
    T->FieldByName("g")->SetAsInteger(99);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerDestroysDuring,
    ::testing::Values(DestroyCase{"FirstBeforeScroll", BeforeScroll, [](TTable* T) { T->First(); }},
                      DestroyCase{"LocateBeforeScroll", BeforeScroll, [](TTable* T) { T->Locate("id", Variant(3), {}); }},
                      DestroyCase{"NextDataChange", DataChange, [](TTable* T) { T->Next(); }},
                      DestroyCase{"PriorDataChange", DataChange, [](TTable* T) { T->Prior(); }},
                      DestroyCase{"MoveByDataChange", DataChange, [](TTable* T) { T->MoveBy(1); }},
                      DestroyCase{"LastDataChange", DataChange, [](TTable* T) { T->Last(); }},
                      DestroyCase{"DeleteDataChange", DataChange, [](TTable* T) { T->Delete(); }},
                      DestroyCase{"EditStateChange", StateChange, [](TTable* T) { T->Edit(); }},
                      DestroyCase{"InsertStateChange", StateChange, [](TTable* T) { T->Insert(); }},
                      DestroyCase{"PostBeforePost", BeforePost,
                                  [](TTable* T) {
                                      Modify(T);
                                      EXPECT_THROW(T->Post(), EDatabaseError) << "nothing was posted";
                                  }},
                      DestroyCase{"CloseBeforeClose", BeforeClose, [](TTable* T) { T->Close(); }},
                      DestroyCase{"CloseStateChange", StateChange, [](TTable* T) { T->Close(); }},
                      DestroyCase{"SetMasterFieldsBeforeClose", BeforeClose, [](TTable* T) { T->MasterFields = "g"; }},
                      DestroyCase{"SetIndexNameBeforeClose", BeforeClose, [](TTable* T) { T->IndexName = "m_g"; }},
                      DestroyCase{"ReopenAfterOpen", AfterOpen, [](TTable* T) { T->Close(); T->Open(); }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A detail that follows its master posts its pending edit first; a handler of that post that
// frees the detail must not leave the master's move going on into it.
TEST_F(HandlerDestroys, RegressionADetailFreedWhilePostingForItsMasterIsLeftAlone) {
    TTable* Detail = OpenDetail();
    // The destroyer is turned from the master to the detail; T must survive this test.
    Destroyer.Target = Detail;
    Detail->AfterPost = TDataSetNotifyEvent(&Destroyer, &TDestroyer::DataSetEvent);
    Detail->Edit();
    Detail->FieldByName("v")->SetAsInteger(5);
    // The chain under test: the master moves, DS tells the detail, the detail posts v = 5, and its
    // AfterPost frees it before it can take the new range.
    T->Next();
    EXPECT_EQ(Destroyer.Target, nullptr);
    EXPECT_EQ(Db.Scalar("SELECT v FROM d WHERE id = 2"), "5") << "the edit was posted before the detail went";
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 3) << "the master moved on";
}

// The same post, freeing the master's data source while that source was still telling its
// other links of the move.
TEST_F(HandlerDestroys, RegressionADataSourceFreedByOneOfItsLinksStopsTellingTheOthers) {
    TTable* Detail = OpenDetail();
    // A second link on the same source, attached after the detail, so that one is still waiting to
    // be told when the source goes.
    auto* Q = new TQuery(&Owner);
    Q->DatabaseName = Db.Path();
    Q->SQL->Add("SELECT id FROM d WHERE mg = :g");
    Q->DataSource = DS;
    Q->Open();
    struct TSourceDestroyer {
        TDataSource* Target;
        void AfterPost(TDataSet*) {
            // The same pattern as in TDestroyer: the pointer is cleared before the delete, so a
            // second post would delete nothing.
            TDataSource* S = Target;
            Target = nullptr;
            delete S;
        }
    } SourceDestroyer{DS};
    Destroyer.Target = nullptr;
    Detail->AfterPost = TDataSetNotifyEvent(&SourceDestroyer, &TSourceDestroyer::AfterPost);
    Detail->Edit();
    Detail->FieldByName("v")->SetAsInteger(5);
    T->Next();
    EXPECT_EQ(SourceDestroyer.Target, nullptr);
    // Both followers must have dropped their pointer to the freed source, whether or not they had
    // been told of the move yet.
    EXPECT_EQ(Detail->GetMasterSource(), nullptr);
    EXPECT_EQ(Q->GetDataSource(), nullptr);
    EXPECT_EQ(Detail->RecordCount(), 3) << "without a master the detail holds every record";
}

// Counts the scrolls it hears of; OnScroll runs first, once.
struct TCountingLink : TDataLink {
    int Scrolls = 0;
    std::function<void()> OnScroll;
    void DataSetScrolled(int) override {
        ++Scrolls;
        // The exchange empties OnScroll before the call, so a scroll raised from inside it, or a
        // later one, does not run it again.
        if (auto F = std::exchange(OnScroll, nullptr)) F();
    }
};

// A link's handler that detaches one link, destroys another and attaches a new one while the
// data source tells its links: the two gone hear nothing more, the new one hears from the next
// event on; likewise a data source taken off the dataset while the dataset tells its sources.
TEST_F(HandlerDestroys, ALinkOrSourceDetachedDuringAnEventHearsNoMoreOfIt) {
    Destroyer.Target = nullptr;
    TCountingLink First, Detached, Added;
    // On the heap, because the handler below deletes it in the middle of the event.
    auto* Destroyed = new TCountingLink;
    for (TDataLink* L : {static_cast<TDataLink*>(&First), static_cast<TDataLink*>(&Detached), static_cast<TDataLink*>(Destroyed)})
        L->SetDataSource(DS);
    First.OnScroll = [&] {
        Detached.SetDataSource(nullptr);
        delete Destroyed;
        Added.SetDataSource(DS);
        // Three links were attached, two are gone and one is new, which leaves First and Added.
        EXPECT_EQ(DS->LinkCount(), 2);
    };
    T->Next();
    EXPECT_EQ(First.Scrolls, 1);
    EXPECT_EQ(Detached.Scrolls, 0);
    // Added was attached while this event was being told, so it waits for the next one, the Prior
    // below.
    EXPECT_EQ(Added.Scrolls, 0);
    T->Prior();
    EXPECT_EQ(First.Scrolls, 2);
    EXPECT_EQ(Added.Scrolls, 1);

    // Attached to the dataset after DS, so DS is told first and its link can still take this
    // source off in time.
    auto* Second = new TDataSource(&Owner);
    Second->DataSet = T;
    TCountingLink OnSecond;
    OnSecond.SetDataSource(Second);
    First.OnScroll = [&] { Second->DataSet = nullptr; };
    // Next and Prior brought the table back to record 2, so this move has record 1 to go to and
    // does raise a scroll.
    T->Prior();
    EXPECT_EQ(OnSecond.Scrolls, 0);
    EXPECT_EQ(OnSecond.DataSet(), nullptr);
    First.SetDataSource(nullptr);
    Added.SetDataSource(nullptr);
}

// Closes its dataset from whichever handler it is bound to, once.
struct TCloser {
    TDataSet* Target = nullptr;
    void Close() {
        TDataSet* D = Target;
        // Cleared first, as closing raises events of its own that may lead back here. Unlike a
        // delete, Close cannot be called on null, hence the test in the next line.
        Target = nullptr;
        if (D) D->Close();
    }
    void DataSetEvent(TDataSet*) { Close(); }
    void Notify(TObject*) { Close(); }
};

// The event the closer is bound to: the first four belong to the dataset, the last to its data
// source.
enum TCloseWhere : std::uint8_t { CloseBeforeScroll, CloseBeforeEdit, CloseBeforePost, CloseBeforeCancel, CloseUpdateData };

struct CloseCase {
    const char* Name;
    TCloseWhere Where;
    std::function<void(TTable*)> Operation;
};

class HandlerClosesDuring : public HandlerDestroys, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(HandlerClosesDuring, RegressionTheOperationStopsOnceItsDatasetIsClosed) {
    const CloseCase& C = GetParam();
    TCloser Closer{T};
    Destroyer.Target = nullptr;
    // One event value serves the four dataset events; OnUpdateData has another signature and needs
    // Notify.
    const TDataSetNotifyEvent Close(&Closer, &TCloser::DataSetEvent);
    switch (C.Where) {
        case CloseBeforeScroll: T->BeforeScroll = Close; break;
        case CloseBeforeEdit: T->BeforeEdit = Close; break;
        case CloseBeforePost: T->BeforePost = Close; break;
        case CloseBeforeCancel: T->BeforeCancel = Close; break;
        case CloseUpdateData: DS->OnUpdateData = TNotifyEvent(&Closer, &TCloser::Notify); break;
    }
    C.Operation(T);
    EXPECT_EQ(Closer.Target, nullptr) << "the handler ran";
    // Unlike a freed table, a closed one can still be asked, so its state is checked directly.
    EXPECT_FALSE(T->Active);
    EXPECT_TRUE(T->Bof() && T->Eof()) << "a closed dataset has no records";
    EXPECT_TRUE(T->IsEmpty());
    // The handler is still bound, but its target is null by now, so opening and counting are not
    // disturbed.
    T->Open();
    // Three records also show that the stopped Delete and Insert wrote nothing.
    EXPECT_EQ(T->RecordCount(), 3) << "and it opens again as before";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerClosesDuring,
    ::testing::Values(CloseCase{"First", CloseBeforeScroll, [](TTable* T) { T->First(); }},
                      CloseCase{"Last", CloseBeforeScroll, [](TTable* T) { T->Last(); }},
                      CloseCase{"Next", CloseBeforeScroll, [](TTable* T) { T->Next(); }},
                      CloseCase{"Prior", CloseBeforeScroll, [](TTable* T) { T->Prior(); }},
                      CloseCase{"MoveBy", CloseBeforeScroll, [](TTable* T) { EXPECT_EQ(T->MoveBy(-1), 0); }},
                      CloseCase{"Locate", CloseBeforeScroll, [](TTable* T) { EXPECT_FALSE(T->Locate("id", Variant(3), {})); }},
                      CloseCase{"GotoBookmark", CloseBeforeScroll,
                                [](TTable* T) {
                                    TBookmark B = T->GetBookmark();
                                    T->GotoBookmark(B);
                                    T->FreeBookmark(B);
                                }},
                      CloseCase{"Insert", CloseBeforeScroll, [](TTable* T) { T->Insert(); }},
                      CloseCase{"Delete", CloseBeforeScroll, [](TTable* T) { EXPECT_THROW(T->Delete(), EDatabaseError); }},
                      CloseCase{"Edit", CloseBeforeEdit, [](TTable* T) { EXPECT_THROW(T->Edit(), EDatabaseError); }},
                      CloseCase{"Post", CloseBeforePost,
                                [](TTable* T) {
                                    Modify(T);
                                    EXPECT_THROW(T->Post(), EDatabaseError);
                                }},
                      CloseCase{"Cancel", CloseBeforeCancel, [](TTable* T) { Modify(T); T->Cancel(); }},
                      CloseCase{"Refresh", CloseUpdateData, [](TTable* T) { T->Refresh(); }},
                      CloseCase{"CheckBrowseMode", CloseUpdateData, [](TTable* T) { T->CheckBrowseMode(); }},
                      CloseCase{"GotoCurrent", CloseUpdateData,
                                [](TTable* T) {
                                    auto* Other = new TTable(T->Owner());
                                    Other->DatabaseName = T->DatabaseName();
                                    Other->TableName = "m";
                                    Other->Open();
                                    T->GotoCurrent(Other);
                                }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A detail posts for its master's move first; a handler of that post that closes the detail
// leaves it closed instead of setting a new range on the cursor the close dropped.
TEST_F(HandlerDestroys, RegressionADetailClosedWhilePostingForItsMasterStaysClosed) {
    TTable* Detail = OpenDetail();
    TCloser Closer{Detail};
    Destroyer.Target = nullptr;
    Detail->AfterPost = TDataSetNotifyEvent(&Closer, &TCloser::DataSetEvent);
    Detail->Edit();
    Detail->FieldByName("v")->SetAsInteger(5);
    // The move makes the detail post v = 5, and its AfterPost closes it, so no range for g = 30
    // may be set any more.
    T->Next();
    EXPECT_FALSE(Detail->Active);
    EXPECT_EQ(Db.Scalar("SELECT v FROM d WHERE id = 2"), "5");
    // What happens in the detail does not hold the master back: it arrives at record 3.
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 3);
}

// Moves its dataset from whichever handler it is bound to, once, by Move.
struct TMover {
    TDataSet* Target = nullptr;
    std::function<void(TDataSet*)> Move;
    void DataSetEvent(TDataSet*) {
        if (TDataSet* D = std::exchange(Target, nullptr)) Move(D);
    }
    // Moves, then asks for one more try.
    void DeleteError(TDataSet* D, EDatabaseError&, TDataAction& Action) {
        Action = Target ? daRetry : daFail;
        DataSetEvent(D);
    }
};

struct MoveCase {
    const char* Name;
    std::function<void(TTable* T, TMover& M, vcltest::TTempDatabase& Db)> Bind;  // binds the mover, runs the operation
};

class HandlerMovesDuring : public HandlerDestroys, public ::testing::WithParamInterface<MoveCase> {};

// A handler that moves the dataset before the write (onto another record, onto an empty range,
// closing and opening it again): the write does not fall on the record that is current by then.
// The table stands on m 2 (g 20); a move goes to m 3, or the detail's master to g 40.
TEST_P(HandlerMovesDuring, RegressionTheWriteActsOnTheRecordItWasCalledOnOrRaises) {
    Destroyer.Target = nullptr;
    TMover Mover{T, [](TDataSet* D) { D->Next(); }};
    GetParam().Bind(T, Mover, Db);
    EXPECT_EQ(Mover.Target, nullptr) << "the handler ran";
    EXPECT_EQ(Db.Scalar("SELECT group_concat(id || ':' || g) FROM m"), "1:10,2:20,3:30") << "nothing was written";
    EXPECT_EQ(Db.Scalar("SELECT group_concat(id || ':' || mg) FROM d"), "1:10,2:20,3:30");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerMovesDuring,
    ::testing::Values(
        MoveCase{"DeleteBeforeDelete",
                 [](TTable* T, TMover& M, vcltest::TTempDatabase&) {
                     T->BeforeDelete = TDataSetNotifyEvent(&M, &TMover::DataSetEvent);
                     EXPECT_THROW(T->Delete(), EDatabaseError);
                 }},
        MoveCase{"DeleteBeforeScrollReopens",
                 [](TTable* T, TMover& M, vcltest::TTempDatabase&) {
                     M.Move = [](TDataSet* D) {
                         D->Close();
                         D->Open();
                     };
                     T->BeforeScroll = TDataSetNotifyEvent(&M, &TMover::DataSetEvent);
                     EXPECT_THROW(T->Delete(), EDatabaseError);
                 }},
        MoveCase{"DeleteOfADetailWhoseMasterMovesToAnEmptyRange",
                 [](TTable* T, TMover& M, vcltest::TTempDatabase&) {
                     auto* Detail = new TTable(T->Owner());
                     Detail->DatabaseName = T->DatabaseName();
                     Detail->TableName = "d";
                     Detail->IndexName = "d_mg";
                     Detail->MasterFields = "g";
                     auto* Source = new TDataSource(T->Owner());
                     Source->DataSet = T;
                     Detail->MasterSource = Source;
                     Detail->Open();
                     M.Target = Detail;
                     M.Move = [T](TDataSet*) {
                         T->Edit();
                         T->FieldByName("g")->SetAsInteger(40);
                         T->Post();
                     };
                     Detail->BeforeDelete = TDataSetNotifyEvent(&M, &TMover::DataSetEvent);
                     EXPECT_THROW(Detail->Delete(), EDatabaseError);
                     // The master's own edit was the handler's: put it back for the check.
                     T->Edit();
                     T->FieldByName("g")->SetAsInteger(20);
                     T->Post();
                 }},
        MoveCase{"DeleteRetriedAfterTheErrorHandlerMoved",
                 [](TTable* T, TMover& M, vcltest::TTempDatabase& Db) {
                     // A trigger refuses the delete until the error handler lifts the refusal,
                     // moves on, and asks for another try.
                     Db.Exec("CREATE TABLE lifted (n INTEGER);"
                             "CREATE TRIGGER refuse BEFORE DELETE ON m WHEN (SELECT count(*) FROM lifted) = 0 "
                             "BEGIN SELECT RAISE(ABORT, 'not yet'); END;");
                     M.Move = [&Db](TDataSet* D) {
                         Db.Exec("INSERT INTO lifted VALUES (1)");
                         D->Next();
                     };
                     T->OnDeleteError = TDataSetErrorEvent(&M, &TMover::DeleteError);
                     EXPECT_THROW(T->Delete(), EDatabaseError);
                     Db.Exec("DROP TRIGGER refuse; DROP TABLE lifted;");
                 }},
        MoveCase{"EditBeforeEdit",
                 [](TTable* T, TMover& M, vcltest::TTempDatabase&) {
                     T->BeforeEdit = TDataSetNotifyEvent(&M, &TMover::DataSetEvent);
                     EXPECT_THROW(T->Edit(), EDatabaseError);
                     EXPECT_EQ(T->State(), dsBrowse);
                 }},
        MoveCase{"PostBeforePostReopens",
                 [](TTable* T, TMover& M, vcltest::TTempDatabase&) {
                     M.Move = [](TDataSet* D) {
                         D->Close();
                         D->Open();
                         D->Next();
                     };
                     T->BeforePost = TDataSetNotifyEvent(&M, &TMover::DataSetEvent);
                     Modify(T);
                     EXPECT_THROW(T->Post(), EDatabaseError);
                 }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A move from the current record (Next, Prior, MoveBy) whose BeforeScroll handler moves the
// dataset, or closes and opens it again, does not go on from wherever the handler left it, which
// would skip records or reach one twice (a walk to the end would list a record twice): it raises
// and says so, the dataset where the handler left it. A detail whose master the handler moves
// does not go on into the master's new range.
TEST_F(HandlerDestroys, RegressionAMoveFromTheRecordRaisesWhenABeforeScrollHandlerMovedTheDataset) {
    Destroyer.Target = nullptr;
    struct TCase {
        const char* Name;
        std::function<void(TDataSet*)> Move;  // the handler's, on the table standing on m 2
        std::function<void()> Operation;
        int StandsOn;  // the table's id once the operation raised
    };
    const TCase Cases[] = {
        {"Next after First", [](TDataSet* D) { D->First(); }, [this] { T->Next(); }, 1},
        {"Next after a reopen",
         [](TDataSet* D) {
             D->Close();
             D->Open();
         },
         [this] { T->Next(); }, 1},
        {"Prior after Locate", [](TDataSet* D) { D->Locate("id", Variant(3), {}); }, [this] { T->Prior(); }, 3},
        {"MoveBy after Next", [](TDataSet* D) { D->Next(); }, [this] { T->MoveBy(1); }, 3},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        T->First();
        T->Next();
        TMover Mover{T, C.Move};
        T->BeforeScroll = TDataSetNotifyEvent(&Mover, &TMover::DataSetEvent);
        try {
            C.Operation();
            ADD_FAILURE() << "the move went on";
        } catch (const EDatabaseError& E) {
            EXPECT_NE(std::string(E.Message).find("by a handler"), std::string::npos) << E.Message;
        }
        T->BeforeScroll = nullptr;
        EXPECT_EQ(Mover.Target, nullptr) << "the handler ran";
        EXPECT_EQ(T->FieldByName("id")->AsInteger(), C.StandsOn);
    }
    // The detail stands on the first of master 2's two records; its handler moves the master on.
    Db.Exec("INSERT INTO d VALUES (4, 20, 0), (5, 30, 0)");
    T->First();
    T->Next();
    TTable* Detail = OpenDetail();
    ASSERT_EQ(Detail->RecordCount(), 2);
    TMover Mover{Detail, [this](TDataSet*) { T->Next(); }};
    Detail->BeforeScroll = TDataSetNotifyEvent(&Mover, &TMover::DataSetEvent);
    EXPECT_THROW(Detail->Next(), EDatabaseError);
    EXPECT_EQ(Mover.Target, nullptr) << "the handler ran";
    EXPECT_EQ(Detail->FieldByName("id")->AsInteger(), 3) << "on master 3's first record, where the handler left it";
}

// The write log tells which writes reached the database, also when the handler that follows the
// write raises or frees the dataset.
TEST_F(HandlerDestroys, TheWriteLogKeepsWritesThatAHandlerAfterThemFailedOrFreed) {
    struct TAfter {
        bool Free = false;
        void DataSetEvent(TDataSet* D) {
            if (Free) {
                delete D;
                return;
            }
            throw EDatabaseError("after the write");
        }
    } After;
    Destroyer.Target = nullptr;
    T->AfterDelete = TDataSetNotifyEvent(&After, &TAfter::DataSetEvent);
    {
        TWriteLog Log;
        EXPECT_THROW(T->Delete(), EDatabaseError);
        ASSERT_NE(Log.Wrote(T), nullptr) << "the delete reached the database";
        EXPECT_EQ(Log.Wrote(T)->Transaction, 0u) << "committed at once";
    }
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM m WHERE id = 2"), "0");
    After.Free = true;
    T->AfterPost = TDataSetNotifyEvent(&After, &TAfter::DataSetEvent);
    TWriteLog Outer;
    const TDataSet* Freed = T;
    {
        TWriteLog Inner;
        Modify(T);
        T->Post();
        EXPECT_NE(Inner.Wrote(Freed), nullptr);
    }
    EXPECT_EQ(Outer.Entries().size(), 1u) << "the outer log saw it too";
    EXPECT_EQ(Db.Scalar("SELECT g FROM m WHERE id = 3"), "99");
    TWriteLog None;
    EXPECT_EQ(None.Wrote(Freed), nullptr);
}

}  // namespace
