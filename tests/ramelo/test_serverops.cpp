// Record operations beside another client of the database server: a row it holds locked is
// offered to OnTreeDBError, and once the lock is gone the same operation writes it.
#include "ops_fixture.h"

using namespace rametest;

namespace {

// The sales database on the server, behind a database component that waits only briefly for
// another client's lock.
class ServerOpsTest : public OpsTest {
protected:
    ServerOpsTest() : OpsTest(SalesScript, "POSTGRESQL") {}
    void SetUp() override {
        Database = std::make_unique<TDatabase>(nullptr);
        Database->DatabaseName = Db.Path();
        Database->Params->Add("BUSY TIMEOUT=200");
        OpsTest::SetUp();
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
    Check({Item(101)});
    Tree->Move(Order(11));
    EXPECT_EQ(Tree->ErrorCount(), 0);
    EXPECT_EQ(Tree->MovedCount(), 1);
    EXPECT_EQ(ItemsOf(11), "100,101");
    EXPECT_EQ(Ids(Order(11)), "100,101");
}

}  // namespace
