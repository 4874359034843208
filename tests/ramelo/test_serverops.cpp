// Record operations beside another client of the database server: a row it holds locked, a
// deadlock with it and a serialization failure are offered to OnTreeDBError with the server's
// SQLSTATE, and once the other client is done the same operation writes the record.
#include <chrono>
#include <thread>

#include "ops_fixture.h"

using namespace rametest;

namespace {

// The sales database on the server, behind a database component that waits only briefly for
// another client's lock, and looks for a deadlock sooner than that.
class ServerOpsTest : public OpsTest {
protected:
    ServerOpsTest() : OpsTest(SalesScript, "POSTGRESQL") {}
    void SetUp() override {
        Database = std::make_unique<TDatabase>(nullptr);
        Database->DatabaseName = Db.Path();
        Database->Params->Add("BUSY TIMEOUT=200");
        Database->Params->Add("options=-c deadlock_timeout=50ms");
        OpsTest::SetUp();
    }
    // Waits until a session of the database waits for a lock; false after ten seconds.
    bool SomeoneWaitsForALock() {
        for (int I = 0; I < 1000; ++I) {
            if (Db.Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'") != "0")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The user tries again with the record that failed: it is moved, and order 11 holds both.
    void ExpectTheRetriedMoveGoesThrough(int Failed) {
        Check({Item(Failed)});
        Tree->Move(Order(11));
        EXPECT_EQ(Tree->ErrorCount(), 0);
        EXPECT_EQ(Tree->MovedCount(), 1);
        EXPECT_EQ(ItemsOf(11), "100,101");
        EXPECT_EQ(Ids(Order(11)), "100,101");
    }
    std::unique_ptr<TDatabase> Database;
};

TEST_F(ServerOpsTest, ARowLockedByAnotherClientIsOfferedToTheErrorHandlerAndMovedOnceTheLockIsGone) {
    Log.Answer = daRetry;  // leave that record and go on
    auto Other = Db.Connect();
    Other->Execute("BEGIN");
    Other->Execute("UPDATE items SET qty = qty WHERE id = 101");
    Check({Item(100), Item(101)});
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(Log.Offered.Node, "101");
    EXPECT_NE(Log.Offered.Message.find("lock"), std::string::npos) << Log.Offered.Message;
    EXPECT_EQ(ItemsOf(10), "101,102");

    Other->Execute("ROLLBACK");
    ExpectTheRetriedMoveGoesThrough(101);
}

TEST_F(ServerOpsTest, ADeadlockWithAnotherClientIsOfferedWithItsStateAndTheMoveSucceedsOnceTheOtherIsDone) {
    // The application moves two items in a transaction of its own (the move writes the last
    // checked first); the other client holds the second and, once the first is moved, waits
    // for it: the tree's write of the second closes the cycle and the server fails it.
    Log.Answer = daRetry;  // leave that record and go on
    auto Other = Db.Connect();
    Other->Execute("BEGIN");
    Other->Execute("SET LOCAL deadlock_timeout = '10s'");  // the tree's session is the one to find it
    Other->Execute("UPDATE items SET qty = qty WHERE id = 100");
    std::thread Waiting;
    Log.BeforeNode = [&](const std::string& Node) {
        if (Node != "100") return;
        Waiting = std::thread([&] { Other->Execute("UPDATE items SET qty = qty WHERE id = 101"); });
        EXPECT_TRUE(SomeoneWaitsForALock());
    };
    Check({Item(100), Item(101)});
    Database->StartTransaction();
    Tree->Move(Order(11));
    Database->Commit();  // lets the other client's update of 101 through
    if (Waiting.joinable()) Waiting.join();
    Log.BeforeNode = nullptr;
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(Log.Offered.Node, "100");
    EXPECT_EQ(Log.Offered.SQLState, "40P01") << Log.Offered.Message;
    EXPECT_EQ(ItemsOf(10), "100,102");
    EXPECT_EQ(ItemsOf(11), "101");

    Other->Execute("ROLLBACK");
    ExpectTheRetriedMoveGoesThrough(100);
}

TEST_F(ServerOpsTest, ASerializationFailureIsOfferedWithItsStateAndTheMoveSucceedsInANewTransaction) {
    // In a repeatable-read transaction of the application's, another client changes the second
    // item after the move has begun: the server refuses to write over it.
    Log.Answer = daRetry;
    auto Other = Db.Connect();
    Log.BeforeNode = [&](const std::string& Node) {
        if (Node == "101") Other->Execute("UPDATE items SET qty = qty + 1 WHERE id = 101");
    };
    Check({Item(100), Item(101)});
    Database->StartTransaction();
    Database->Connection().ExecuteScript("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    Tree->Move(Order(11));
    Database->Commit();
    Log.BeforeNode = nullptr;
    EXPECT_EQ(Tree->ErrorCount(), 1);
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(Log.Offered.Node, "101");
    EXPECT_EQ(Log.Offered.SQLState, "40001") << Log.Offered.Message;
    EXPECT_EQ(ItemsOf(10), "101,102");
    EXPECT_EQ(ItemsOf(11), "100");

    ExpectTheRetriedMoveGoesThrough(101);
}

}  // namespace
