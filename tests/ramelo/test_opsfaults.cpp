// Deleting, moving and copying while the database fails: every statement of the operation is
// failed in turn, under each answer to the error; each time every record is where it was or
// where the operation put it, exactly once, the counters agree with the database, and the
// tree, refreshed, shows what the database holds.
#include <cstdio>

#include <vcldb/faultinjection.h>

#include "ops_fixture.h"

using namespace rametest;

namespace {

class OpsFaultsTest : public OpsTest, public ::testing::WithParamInterface<TDataAction> {
protected:
    // Installed before the fixture opens its tables, so their connection is watched.
    TFaultInjector Faults;

    // The sales data again, the tree rebuilt from it and items of two orders checked.
    void Restore() {
        Faults.Arm(0);
        Db.Exec("DELETE FROM items; INSERT INTO items VALUES (100, 10, 'Tea', 2), (101, 10, 'Cups', 4), "
                "(102, 10, 'Tray', 1), (120, 12, 'Jam', 3)");
        Tree->FullExpandv2(nullptr);
        Uncheck();
        Check({Item(100), Item(120), Item(101)});
    }
    void Uncheck() {
        while (!Checked().empty()) static_cast<TRameloNode*>(Tree->Get_SelectedNodes()->Get(0))->Change_CheckStatus();
    }
    // The tree as the user gets it back: both orders refreshed from a selection elsewhere.
    void ExpectTreeShowsTheDatabase() {
        for (int O : {10, 11, 12}) {
            Tree->Selected = Root();
            Order(O)->Refresh();
            EXPECT_EQ(Ids(Order(O)), ItemsOf(O)) << "order " << O;
        }
    }

    // Runs Op once to count its statements, then once for every one of them failing.
    void FailEveryOperation(const std::function<void()>& Op, const std::function<void()>& CheckDatabase) {
        Log.Answer = GetParam();
        Restore();
        Faults.Arm(0);
        Op();
        const long Operations = Faults.Count();
        ASSERT_GT(Operations, 0);
        std::fprintf(stderr, "fault injection: %s: %ld statements, each failed in turn\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(), Operations);
        for (long N = 1; N <= Operations; ++N) {
            SCOPED_TRACE("operation " + std::to_string(N) + " of " + std::to_string(Operations));
            Restore();
            Log.Entries.clear();
            Faults.Arm(N, fkIOError);
            try {
                Op();
            } catch (const EDatabaseError&) {
            } catch (const EAbort&) {
            }
            ASSERT_TRUE(Faults.Fired());
            Faults.Arm(0);
            EXPECT_FALSE(Tree->IsUpdating());
            EXPECT_EQ(Tree->FindComponent("RameloViewCopyTable"), nullptr);
            int Open = 0;
            for (const std::string& E : Log.Entries) Open += E[0] == '+' ? 1 : E[0] == '-' ? -1 : 0;
            EXPECT_EQ(Open, 0) << Log.Take();
            CheckDatabase();
            ExpectTreeShowsTheDatabase();
        }
    }
    int Count(const std::string& Where) { return std::stoi(Db.Scalar("SELECT count(*) FROM items WHERE " + Where)); }
};

}  // namespace

TEST_P(OpsFaultsTest, AMoveLeavesEachRecordUnderItsOldOrItsNewMasterExactlyOnce) {
    FailEveryOperation([&] { Tree->Move(Order(11)); },
                       [&] {
                           EXPECT_EQ(Count("(id IN (100, 101) AND order_id IN (10, 11)) OR (id = 120 AND order_id IN (12, 11))"), 3);
                           EXPECT_EQ(Count("1"), 4);
                           EXPECT_EQ(Count("order_id = 11"), Tree->MovedCount());
                       });
}

TEST_P(OpsFaultsTest, ACopyAddsExactlyTheCopiesItCountsAndKeepsTheOriginals) {
    FailEveryOperation([&] { Tree->Copy(Order(11)); },
                       [&] {
                           EXPECT_EQ(Count("id IN (100, 101, 102) AND order_id = 10"), 3);
                           EXPECT_EQ(Count("id = 120 AND order_id = 12"), 1);
                           EXPECT_EQ(Count("order_id = 11"), Tree->CopiedCount());
                           EXPECT_EQ(Count("1"), 4 + Tree->CopiedCount());
                       });
}

TEST_P(OpsFaultsTest, ADeleteRemovesExactlyTheRecordsItCounts) {
    FailEveryOperation([&] { Tree->DeleteSelectedNodes(); },
                       [&] {
                           EXPECT_EQ(Count("id IN (100, 101, 120)"), 3 - Tree->DeletedCount());
                           EXPECT_EQ(Count("id = 102"), 1);
                       });
}

TEST_P(OpsFaultsTest, ADeleteOnAQueryLevelRemovesExactlyTheRecordsItCounts) {
    ItemsAsQuery();
    FailEveryOperation([&] { Tree->DeleteSelectedNodes(); },
                       [&] {
                           EXPECT_EQ(Count("id IN (100, 101, 120)"), 3 - Tree->DeletedCount());
                           EXPECT_EQ(Count("id = 102"), 1);
                       });
}

INSTANTIATE_TEST_SUITE_P(Answers, OpsFaultsTest, ::testing::Values(daFail, daAbort, daRetry));
