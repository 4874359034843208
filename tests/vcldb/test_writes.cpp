// Every write path of tables and queries, and what a failed write leaves behind: nothing
// written, the dataset still in its edit or insert state.
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

// Drives a TTable on a small SQLite file through edits, inserts, deletes and transactions, then
// compares the table's state with what the file holds. The Writes fixture opens the table on the
// three rows this script makes. Triggers add failures that constraints don't give: part_guard
// refuses quantity 13 and part_keep refuses to delete the code 'keep', while part_upd logs updates
// in audit, so an update that was not undone would show there. FailedPost runs one failing Post
// per case, and HostileNames works on a database of its own.
const char* Script =
    "CREATE TABLE part (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, qty INTEGER CHECK (qty >= 0), note TEXT DEFAULT 'none');"
    "CREATE TABLE audit (part_id INTEGER, what TEXT);"
    "CREATE TRIGGER part_upd AFTER UPDATE ON part BEGIN INSERT INTO audit VALUES (NEW.id, 'update'); END;"
    "CREATE TRIGGER part_guard BEFORE UPDATE OF qty ON part WHEN NEW.qty = 13 BEGIN SELECT RAISE(FAIL, 'unlucky quantity'); END;"
    "CREATE TRIGGER part_keep BEFORE DELETE ON part WHEN OLD.code = 'keep' BEGIN SELECT RAISE(ABORT, 'this part stays'); END;"
    "INSERT INTO part (id, code, qty) VALUES (1, 'a', 1), (2, 'keep', 2), (3, 'c', 3);";

// Db is declared before Owner because members are destroyed in reverse: Owner goes first and frees
// T, which it owns, while the database still exists.
class Writes : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};
    TComponent Owner{nullptr};
    TTable* T = nullptr;

    // Leaves T browsing on the first record, id 1, which the tests that edit without a Locate rely
    // on.
    void SetUp() override {
        T = new TTable(&Owner);
        T->DatabaseName = Db.Path();
        T->TableName = "part";
        T->Open();
    }
    // Asks the database through Db, not through T, so an expectation can't be met by a value that
    // only T's record buffer holds.
    std::string Scalar(const std::string& Sql) { return Db.Scalar(Sql); }
};

TEST_F(Writes, EditInsertAppendAndDeleteReachTheFile) {
    T->Locate("id", Variant(3), {});
    T->Edit();
    EXPECT_EQ(T->State(), dsEdit);
    T->FieldByName("qty")->SetAsInteger(30);
    T->Post();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Scalar("SELECT qty FROM part WHERE id = 3"), "30");
    EXPECT_EQ(Scalar("SELECT count(*) FROM audit"), "1") << "the trigger ran once";

    // Only code is set, so SQLite assigns id 4, one above the largest key 3, and note gets its
    // default.
    T->Insert();
    EXPECT_EQ(T->State(), dsInsert);
    T->FieldByName("code")->SetAsString("d");
    T->Post();
    EXPECT_EQ(T->FieldByName("note")->AsString(), "none") << "the record is read back with its defaults";
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 4) << "the new key is known";
    T->Append();
    T->FieldByName("code")->SetAsString("e");
    T->Post();
    EXPECT_EQ(Scalar("SELECT count(*) FROM part"), "5");

    T->Locate("code", Variant("c"), {});
    T->Delete();
    EXPECT_EQ(T->FieldByName("code")->AsString(), "d") << "the next record becomes current";
    // The rows are now a, keep, d and e, so Last stands on e; with no record after it, the
    // deletion has to move back to d.
    T->Last();
    T->Delete();
    EXPECT_EQ(T->FieldByName("code")->AsString(), "d") << "after the last one, the one before";
    EXPECT_EQ(Scalar("SELECT group_concat(code) FROM (SELECT code FROM part ORDER BY id)"), "a,keep,d");
}

TEST_F(Writes, CancelDropsTheEditAndReadOnlyFieldsRefuseValues) {
    T->Edit();
    T->FieldByName("code")->SetAsString("changed");
    T->Cancel();
    EXPECT_EQ(T->FieldByName("code")->AsString(), "a");
    EXPECT_THROW(T->FieldByName("code")->SetAsString("x"), EDatabaseError) << "not in edit state";
    T->Edit();
    EXPECT_THROW(T->FieldByName("id")->SetAsInteger(9), EDatabaseError) << "the row id key is read-only";
    T->Cancel();
}

struct FailureCase {
    const char* Name;
    bool Insert;
    const char* Field;
    Variant Value;
    const char* Message;  // part of the engine's message
};

class FailedPost : public Writes, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedPost, WritesNothingAndKeepsTheState) {
    const FailureCase& C = GetParam();
    // Joins the columns of a row into one text, such as 1a1none for id 1, so a change in any
    // column shows. A NULL would make the row's whole text NULL and group_concat would skip it;
    // the script leaves none.
    const std::string Before = Scalar("SELECT group_concat(id || code || qty || note) FROM part");
    if (C.Insert) {
        T->Insert();
        // Fills the required code so that Post gets as far as the failure under test; the
        // InsertUnique case then overwrites it with 'a'.
        T->FieldByName("code")->SetAsString("new");
    } else {
        T->Edit();
    }
    T->FieldByName(C.Field)->SetValue(C.Value);
    try {
        T->Post();
        FAIL() << "Post succeeded";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find(C.Message), std::string::npos) << E.Message;
    }
    EXPECT_EQ(T->State(), C.Insert ? dsInsert : dsEdit);
    EXPECT_EQ(T->FieldByName(C.Field)->Value(), C.Value) << "the edit is still there";
    EXPECT_EQ(Scalar("SELECT group_concat(id || code || qty || note) FROM part"), Before);
    EXPECT_EQ(Scalar("SELECT count(*) FROM audit"), "0");
    T->Cancel();
    EXPECT_EQ(T->State(), dsBrowse);
}

// The edits work on id 1: code 'c' belongs to id 3, -1 breaks qty >= 0, and 13 passes that check
// but makes part_guard raise. RAISE(FAIL), unlike ABORT, does not itself undo what the statement
// did before.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedPost,
    ::testing::Values(FailureCase{"Unique", false, "code", Variant("c"), "UNIQUE constraint failed"},
                      FailureCase{"Check", false, "qty", Variant(-1), "CHECK constraint failed"},
                      FailureCase{"TriggerFailsAfterItsOwnWrite", false, "qty", Variant(13), "unlucky quantity"},
                      FailureCase{"InsertUnique", true, "code", Variant("a"), "UNIQUE constraint failed"}),
    [](const ::testing::TestParamInfo<FailureCase>& I) { return std::string(I.param.Name); });

TEST_F(Writes, RequiredFieldIsCheckedBeforeTheWrite) {
    T->Insert();
    EXPECT_THROW(T->Post(), EDatabaseError);
    EXPECT_EQ(T->State(), dsInsert);
    T->Cancel();
}

TEST_F(Writes, FailedDeleteDeletesNothing) {
    T->Locate("code", Variant("keep"), {});
    try {
        T->Delete();
        FAIL() << "Delete succeeded";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message, "this part stays (table \"part\")");
    }
    EXPECT_EQ(T->FieldByName("code")->AsString(), "keep");
    EXPECT_EQ(Scalar("SELECT count(*) FROM part"), "3");
}

TEST_F(Writes, PostErrorHandlerCanRetryAfterFixingTheRecord) {
    struct TFixer : TObject {
        int Calls = 0;
        // Runs inside the failed Post while the record is still being edited, so it can change a
        // field. daRetry makes Post try again, and as 'fixed' collides with no other code, one
        // call is enough.
        void OnError(TDataSet* D, EDatabaseError&, TDataAction& Action) {
            ++Calls;
            D->FieldByName("code")->SetAsString("fixed");
            Action = daRetry;
        }
    } Fixer;
    T->OnPostError = TDataSetErrorEvent(&Fixer, &TFixer::OnError);
    T->Edit();
    T->FieldByName("code")->SetAsString("c");
    T->Post();
    EXPECT_EQ(Fixer.Calls, 1);
    EXPECT_EQ(Scalar("SELECT code FROM part WHERE id = 1"), "fixed");
}

TEST_F(Writes, LockedDatabaseFailsThePostUntilTheLockGoes) {
    T->Close();
    auto* D = new TDatabase(&Owner);
    D->DatabaseName = "locked";
    D->Params->Add("PATH=" + Db.Path());
    // The lock is released further down by this same thread, so waiting for it inside Post can't
    // help; the low timeout lets the Post fail soon.
    D->Params->Add("BUSY TIMEOUT=10");
    T->DatabaseName = "locked";
    T->Open();
    std::unique_ptr<TDriverConnection> Other = Db.Connect();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write.
    // Reading stays possible, so T can still enter the edit state.
    Other->Execute("BEGIN IMMEDIATE");
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(7);
    try {
        T->Post();
        FAIL() << "Post succeeded under another writer's lock";
    } catch (const EDBEngineError& E) {
        EXPECT_EQ(E.Message, "database is locked (table \"part\")");
        // SQLite keeps the primary result code in the low byte of an extended one; 5 is
        // SQLITE_BUSY.
        EXPECT_EQ(E.ErrorCode & 0xff, 5);
    }
    EXPECT_EQ(T->State(), dsEdit);
    Other->Execute("ROLLBACK");
    T->Post();
    EXPECT_EQ(Scalar("SELECT qty FROM part WHERE id = 1"), "7");
}

// A file nobody may write opens read-only: the table says it cannot be modified, and every
// write is refused with an error that says the database is read-only.
TEST_F(Writes, ReadOnlyDatabaseFileRefusesWritesSayingSo) {
    T->Close();
    // File permissions are checked when a file is opened, so a connection opened earlier would
    // keep its write access; it has to go before the chmod can count.
    Session->DropConnections();
    ASSERT_EQ(::chmod(Db.Path().c_str(), 0444), 0);
    T->Open();
    EXPECT_FALSE(T->CanModify());
    for (const auto& Write : {std::function<void()>([&] { T->Edit(); }), std::function<void()>([&] { T->Insert(); }),
                              std::function<void()>([&] { T->Delete(); })}) {
        try {
            Write();
            // Unlike FAIL, this does not leave the test, so the remaining writes are tried as
            // well.
            ADD_FAILURE() << "a read-only database took a write";
        } catch (const EDatabaseError& E) {
            EXPECT_NE(E.Message.find("read-only"), std::string::npos) << E.Message;
            EXPECT_NE(E.Message.find(Db.Path()), std::string::npos) << E.Message;
        }
        EXPECT_EQ(T->State(), dsBrowse);
    }
    EXPECT_EQ(Scalar("SELECT qty FROM part WHERE id = 1"), "1");
}

TEST_F(Writes, ReadOnlyTableRefusesToEdit) {
    T->Close();
    T->ReadOnly = true;
    T->Open();
    EXPECT_FALSE(T->CanModify());
    EXPECT_THROW(T->Edit(), EDatabaseError);
    EXPECT_THROW(T->Insert(), EDatabaseError);
}

TEST_F(Writes, TransactionOfADatabaseRollsBackPostedRecords) {
    T->Database()->StartTransaction();
    // Transactions don't nest. The refused call must leave the first one running, as the Rollback
    // below still has to undo the Post.
    EXPECT_THROW(T->Database()->StartTransaction(), EDatabaseError);
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(99);
    T->Post();
    T->Database()->Rollback();
    EXPECT_EQ(Scalar("SELECT qty FROM part WHERE id = 1"), "1");
    T->Database()->StartTransaction();
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(98);
    T->Post();
    T->Database()->Commit();
    EXPECT_EQ(Scalar("SELECT qty FROM part WHERE id = 1"), "98");
}

// Names and values that would break pasted SQL: every name is quoted, every value bound.
TEST(HostileNames, QuotesAndSemicolonsInNamesAndValuesStayData) {
    // Inside a quoted SQL name a doubled quote stands for one, so the table's name is it's; "odd",
    // as TableName gives it below.
    vcltest::TTempDatabase Db(
        "CREATE TABLE \"it's; \"\"odd\"\"\" (\"key; 1\" INTEGER PRIMARY KEY, \"va'l\" TEXT);"
        "CREATE INDEX \"by'val\" ON \"it's; \"\"odd\"\"\" (\"va'l\");"
        "CREATE TABLE victim (x);");
    TComponent Owner(nullptr);
    auto* T = new TTable(&Owner);
    T->DatabaseName = Db.Path();
    T->TableName = "it's; \"odd\"";
    T->IndexName = "by'val";
    T->Open();
    const AnsiString Evil = "x'); DROP TABLE victim; --\"";
    T->Insert();
    T->FieldByName("va'l")->SetAsString(Evil);
    T->Post();
    T->Insert();
    T->FieldByName("va'l")->SetAsString("a;b");
    T->Post();
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM sqlite_schema WHERE name = 'victim'"), "1");
    // The index orders by value, not by key: a;b, with key 2, sorts before the text starting with
    // x, with key 1.
    T->First();
    EXPECT_EQ(T->FieldByName("va'l")->AsString(), "a;b");
    EXPECT_TRUE(T->Locate("va'l", Variant(Evil), {}));
    EXPECT_EQ(T->FieldByName("key; 1")->AsInteger(), 1);
    T->Edit();
    T->FieldByName("va'l")->SetAsString("'");
    T->Post();
    EXPECT_EQ(Db.Scalar("SELECT \"va'l\" FROM \"it's; \"\"odd\"\"\" WHERE \"key; 1\" = 1"), "'");

    auto* Q = new TQuery(&Owner);
    Q->DatabaseName = Db.Path();
    // A colon inside an SQL comment marks no parameter: :v counts and :ignored does not, so Count
    // is 1.
    Q->SQL->Add("SELECT \"va'l\" FROM \"it's; \"\"odd\"\"\" WHERE \"va'l\" = :v -- :ignored");
    ASSERT_EQ(Q->Params->Count(), 1);
    Q->ParamByName("v")->SetAsString("a;b");
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), 1);
}

}  // namespace
