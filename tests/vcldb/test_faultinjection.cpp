// The driver's fault-injection mode: it counts a connection's operations, fails the armed one
// with the engine's error, and a failed write leaves the file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tempdatabase.h"
#include "vcldb/dbtables.h"
#include "vcldb/faultinjection.h"

using namespace vcl;

namespace {

const char* Script =
    "CREATE TABLE part (id INTEGER PRIMARY KEY, code TEXT NOT NULL, qty INTEGER);"
    "INSERT INTO part VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);";

class FaultInjection : public ::testing::Test {
protected:
    vcltest::TTempDatabase Db{Script};  // its own connection is opened before the injector: not watched
    std::optional<TFaultInjector> Faults;
    TComponent Owner{nullptr};
    TTable* T = nullptr;

    void SetUp() override {
        Faults.emplace();
        T = new TTable(&Owner);
        T->DatabaseName = Db.Path();
        T->TableName = "part";
        T->Open();
    }
    void TearDown() override {
        delete T;
        Faults.reset();
    }
    void SetQty(int Id, int Qty, TDataSet* D = nullptr) {
        if (!D) D = T;
        ASSERT_TRUE(D->Locate("id", Variant(Id), {}));
        D->Edit();
        D->FieldByName("qty")->SetAsInteger(Qty);
        D->Post();
    }
    TQuery* LiveQuery() {
        auto* Q = new TQuery(&Owner);
        Q->DatabaseName = Db.Path();
        Q->SQL->Add("SELECT id, code, qty FROM part ORDER BY id");
        Q->RequestLive = true;
        Q->Open();
        return Q;
    }
};

// Each write of a table and of a live query, failed at each of its operations in turn: either
// it raised and the file holds what it held, or it went through and the file holds the new
// state; never both, never half.
TEST_F(FaultInjection, EveryOperationOfEachWriteCanFailAndAWriteThatRaisedWroteNothing) {
    const auto State = [&] { return Db.Scalar("SELECT group_concat(id || code || qty, ',') FROM (SELECT * FROM part ORDER BY id)"); };
    const auto Restore = [&] { Db.Exec("DELETE FROM part; INSERT INTO part VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);"); };
    const std::string Before = State();
    const struct {
        const char* Name;
        std::function<void(TDataSet*)> Write;
        const char* After;
    } Writes[] = {
        {"update", [&](TDataSet* D) { SetQty(2, 20, D); }, "1a1,2b20,3c3"},
        {"insert",
         [&](TDataSet* D) {
             D->Insert();
             D->FieldByName("code")->SetAsString("d");
             D->FieldByName("qty")->SetAsInteger(4);
             D->Post();
         },
         "1a1,2b2,3c3,4d4"},
        {"delete",
         [&](TDataSet* D) {
             ASSERT_TRUE(D->Locate("id", Variant(2), {}));
             D->Delete();
         },
         "1a1,3c3"},
        {"copy",  // a table's alone
         [&](TDataSet* D) {
             ASSERT_TRUE(D->Locate("id", Variant(2), {}));
             D->InsertCopy();
             D->FieldByName("code")->SetAsString("d");
             D->Post();
         },
         "1a1,2b2,3c3,4d2"},
    };
    for (TDataSet* D : {static_cast<TDataSet*>(T), static_cast<TDataSet*>(LiveQuery())})
        for (const auto& W : Writes) {
            if (D != T && W.Name == std::string("copy")) continue;
            SCOPED_TRACE(std::string(D == T ? "table " : "query ") + W.Name);
            const auto Start = [&] {
                Restore();
                if (D->State() != dsBrowse) D->Cancel();
                D->Close();
                D->Open();
            };
            Start();
            Faults->Arm(0);
            W.Write(D);
            const long Operations = Faults->Count();
            ASSERT_GT(Operations, 3) << "a write prepares, binds and steps in a savepoint";
            ASSERT_EQ(State(), W.After);
            TFaultSites Seen;
            for (long N = 1; N <= Operations; ++N) {
                SCOPED_TRACE("operation " + std::to_string(N));
                Start();
                Faults->Arm(N, fkDiskFull);
                bool Raised = false;
                try {
                    W.Write(D);
                } catch (const EDBEngineError& E) {
                    Raised = true;
                    EXPECT_EQ(E.ErrorCode, 13);
                    EXPECT_EQ(E.Message, "database or disk is full (table \"part\")");
                }
                ASSERT_TRUE(Faults->Fired());
                Seen << Faults->FiredAt();
                EXPECT_EQ(State(), Raised ? Before : W.After);
                EXPECT_FALSE(Db.Connection().InTransaction());
            }
            EXPECT_TRUE(Seen.Contains(fsCommit) && Seen.Contains(fsSavepoint) && Seen.Contains(fsBind));
            Faults->Arm(0);
            Start();
        }
}

TEST_F(FaultInjection, AFailedCommitLeavesTheRecordUnwrittenAndTheEditOpenForARetry) {
    Faults->Arm(1, fkBusy, {fsCommit});
    EXPECT_THROW(SetQty(3, 30), EDBEngineError);
    EXPECT_EQ(Db.Scalar("SELECT qty FROM part WHERE id = 3"), "3");
    EXPECT_EQ(T->State(), dsEdit);
    T->Post();
    EXPECT_EQ(Db.Scalar("SELECT qty FROM part WHERE id = 3"), "30");
}

TEST_F(FaultInjection, EachKindRaisesTheEnginesCodeAndMessage) {
    const struct {
        TFaultKind Kind;
        int Code;
        const char* Message;
    } Cases[] = {{fkIOError, 10, "disk I/O error"},
                 {fkDiskFull, 13, "database or disk is full"},
                 {fkBusy, 5, "database is locked"},
                 {fkLocked, 6, "database table is locked"},
                 {fkConstraint, 19, "constraint failed"}};
    for (const auto& C : Cases) {
        Faults->Arm(1, C.Kind, {fsStep});
        try {
            T->First();
            ADD_FAILURE() << C.Message << ": nothing raised";
        } catch (const EDBEngineError& E) {
            EXPECT_EQ(E.ErrorCode, C.Code);
            EXPECT_EQ(E.Message, std::string(C.Message) + " (table \"part\")") << "the engine's message, naming the table";
        }
    }
}

TEST_F(FaultInjection, OnlyOneInjectorAtATimeAndConnectionsOpenedWithoutOneAreNotWatched) {
    EXPECT_THROW(TFaultInjector Second, EInvalidOperation);
    Faults->Arm(1, fkIOError);
    EXPECT_EQ(Db.Scalar("SELECT count(*) FROM part"), "3") << "the fixture's own connection is not watched";
    EXPECT_FALSE(Faults->Fired());
}

}  // namespace
