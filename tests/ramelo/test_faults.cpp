// Browsing while the database fails: every statement of an expansion, a selection and a refresh
// is failed in turn; each time the tree comes out usable (painting unlocked, controls enabled,
// begin and end announced in pairs) and, tried again, shows what the database holds.
#include <cstdio>

#include <vcldb/faultinjection.h>

#include "chain_fixture.h"

using namespace rametest;

namespace {

class FaultsTest : public ChainTest {
protected:
    // Installed before the fixture opens its tables, so their connection is watched.
    TFaultInjector Faults;

    // Runs Step with the n-th operation failing, for every n the step does, and checks the
    // tree after each failure, then Again (the user trying once more) and the result. Again
    // leaves the tree as Step does, so every pass starts from the same state.
    void FailEveryOperation(const std::function<void()>& Step, const std::function<void()>& Again,
                            const std::function<void()>& CheckResult) {
        // Counted from the state every pass starts in: the step done once already.
        Step();
        Faults.Arm(0);
        Step();
        const long Operations = Faults.Count();
        ASSERT_GT(Operations, 0);
        std::fprintf(stderr, "fault injection: %s: %ld statements, each failed in turn\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(), Operations);
        CheckResult();
        for (long N = 1; N <= Operations; ++N) {
            SCOPED_TRACE("operation " + std::to_string(N) + " of " + std::to_string(Operations));
            Fired.Entries.clear();
            Faults.Arm(N, fkIOError);
            try {
                Step();
            } catch (const EDatabaseError& E) {
                EXPECT_EQ(E.Message.rfind("disk I/O error (table ", 0), 0u) << "the engine's message, naming the table: " << E.Message;
            }
            ASSERT_TRUE(Faults.Fired());
            Faults.Arm(0);
            EXPECT_FALSE(Tree->IsUpdating()) << "painting is unlocked";
            for (TTable* T : {Customers, Orders, Items})
                EXPECT_FALSE(T->ControlsDisabled()) << T->TableName() << "'s controls are enabled again";
            int Open = 0;
            for (const std::string& E : Fired.Entries) Open += E[0] == '+' ? 1 : -1;
            EXPECT_EQ(Open, 0) << "every begin has its end";
            Again();
            CheckResult();
        }
    }
};

}  // namespace

TEST_F(FaultsTest, AFailedExpansionLeavesTheTreeUsableAndATryAgainShowsTheRecords) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    auto Expand = [&] { Ada->Expandv2(); };
    FailEveryOperation(Expand, Expand, [&] {
        EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"10 1 2026-01-05 30.5", "11 1 2026-02-01 0"}));
        EXPECT_TRUE(Ada->Expanded());
    });
}

TEST_F(FaultsTest, AFailedSelectionLeavesTheDatasetsWhereATryAgainPutsThemOnTheNode) {
    Root()->Expand(false);
    Child(Root(), 0)->Expand(false);
    TRameloNode* Order10 = Child(Child(Root(), 0), 0);
    Order10->Expand(false);
    TRameloNode* Tray = Child(Order10, 2);
    TRameloNode* Jam = nullptr;
    Child(Root(), 2)->Expand(false);
    Child(Child(Root(), 2), 0)->Expand(false);
    Jam = Child(Child(Child(Root(), 2), 0), 0);
    bool OnTray = false;
    // Each pass goes from Jam to Tray, so every pass moves all three tables.
    auto Select = [&] {
        Tree->Selected = Jam;
        Tree->Selected = Tray;
        OnTray = true;
    };
    FailEveryOperation(Select, Select, [&] {
        ASSERT_TRUE(OnTray);
        EXPECT_EQ(Id(Customers), 1);
        EXPECT_EQ(Id(Orders), 10);
        EXPECT_EQ(Id(Items), 102);
    });
}

TEST_F(FaultsTest, AFailedRefreshShowsTheDatabasesRecordsOnceTriedAgain) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    Ada->Expand(false);
    Db.Exec("INSERT INTO orders VALUES (13, 1, '2026-04-01', 7)");
    auto Refresh = [&] { Ada->Refresh(); };
    FailEveryOperation(Refresh, Refresh, [&] {
        EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"10 1 2026-01-05 30.5", "11 1 2026-02-01 0",
                                                        "13 1 2026-04-01 7"}));
    });
}

TEST_F(FaultsTest, AnExpansionThatFailedKeepsItsButtonSoAClickTriesAgain) {
    Root()->Expand(false);
    TRameloNode* Ada = Child(Root(), 0);
    auto Collapsed = [&] {
        if (Ada->Expanded()) ClickButton(Ada);
        ASSERT_FALSE(Ada->Expanded());
    };
    ClickButton(Ada);
    Collapsed();
    Faults.Arm(0);
    ClickButton(Ada);
    const long Operations = Faults.Count();
    for (long N = 1; N <= Operations; ++N) {
        SCOPED_TRACE("operation " + std::to_string(N) + " of " + std::to_string(Operations));
        Collapsed();
        Faults.Arm(N, fkIOError);
        EXPECT_THROW(ClickButton(Ada), EDatabaseError);
        ASSERT_TRUE(Faults.Fired());
        Faults.Arm(0);
        EXPECT_TRUE(Ada->HasChildren());
        ClickButton(Ada);
        EXPECT_EQ(Texts(Ada), (std::vector<std::string>{"10 1 2026-01-05 30.5", "11 1 2026-02-01 0"}));
    }
}
