// Tables, navigation, master-detail, writes and queries on every driver: the same tests on an
// SQLite file and on a PostgreSQL database.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "testdatabase.h"
#include "vcldb/dbtables.h"
#include "vcldb/faultinjection.h"

using namespace vcl;

namespace {

// 100 customers, every third without a city; orders for the first three.
const char* Script =
    "CREATE TABLE customer (id %KEY%, name VARCHAR(40) NOT NULL UNIQUE, city TEXT);"
    "CREATE INDEX customer_city ON customer (city DESC, name);"
    "CREATE TABLE orders (id %KEY%, customer_id INTEGER NOT NULL REFERENCES customer (id), amount NUMERIC(10, 2),"
    " paid BOOLEAN, placed DATE, seen TIMESTAMP, note TEXT, data %BLOB%, CHECK (amount >= 0));"
    "CREATE INDEX orders_customer ON orders (customer_id, placed);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
    " INSERT INTO customer (name, city) SELECT 'customer ' || (1000 + i),"
    " CASE i % 3 WHEN 0 THEN NULL WHEN 1 THEN 'Oslo' ELSE 'Bergen' END FROM n;"
    "INSERT INTO orders (customer_id, amount, placed) VALUES (1, 10, '2024-03-01'), (1, 20, '2024-01-01'),"
    " (2, 30, '2024-02-01'), (3, 40, NULL);";

class Drivers : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<vcltest::TTestDatabase> Db;
    TComponent Owner{nullptr};

    void SetUp() override {
        SKIP_WITHOUT_DRIVER(GetParam());
        Db = std::make_unique<vcltest::TTestDatabase>(GetParam(), Script);
    }

    TTable* Table(const char* Name, const char* IndexName = "") {
        auto* T = new TTable(&Owner);
        T->DatabaseName = Db->Path();
        T->TableName = Name;
        T->IndexName = IndexName;
        return T;
    }
    TQuery* Query(const char* SQL) {
        auto* Q = new TQuery(&Owner);
        Q->DatabaseName = Db->Path();
        Q->SQL->Add(SQL);
        return Q;
    }
    static std::vector<std::string> Walk(TDataSet* D, const char* Field, bool Backward = false) {
        std::vector<std::string> R;
        Backward ? D->Last() : D->First();
        while (!(Backward ? D->Bof() : D->Eof())) {
            TField* F = D->FieldByName(Field);
            R.push_back(F->IsNull() ? "<null>" : F->AsString());
            Backward ? D->Prior() : D->Next();
        }
        return R;
    }
};

TEST_P(Drivers, FieldsTakeTheKindsOfTheColumnsAndValuesComeBackAsWritten) {
    TTable* T = Table("orders");
    T->Open();
    const std::pair<const char*, TFieldType> Kinds[] = {{"id", ftAutoInc},    {"customer_id", ftInteger}, {"amount", ftFloat},
                                                        {"paid", ftBoolean},  {"placed", ftDateTime},    {"seen", ftDateTime}, {"note", ftString},
                                                        {"data", ftBlob}};
    for (const auto& [Name, Kind] : Kinds) EXPECT_EQ(T->FieldByName(Name)->DataType(), Kind) << Name;
    TTable* C = Table("customer");
    C->Open();
    EXPECT_EQ(C->FieldByName("name")->Size(), 40);

    const std::string Bytes("\0\x01\\x'\xff", 6);
    const std::string Text = "O'Brien \"quoted\" ? :name $1 \\ snow \xe2\x98\x83";
    T->Append();
    T->FieldByName("customer_id")->SetAsInteger(2);
    T->FieldByName("amount")->SetAsFloat(12.25);
    T->FieldByName("paid")->SetAsBoolean(true);
    T->FieldByName("placed")->SetAsDateTime(EncodeDate(2024, 2, 29));
    T->FieldByName("seen")->SetAsDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 10));
    T->FieldByName("note")->SetAsString(Text);
    T->FieldByName("data")->SetAsString(Bytes);
    T->Post();
    const int Id = T->FieldByName("id")->AsInteger();
    EXPECT_EQ(Id, 5) << "the new key is read back";

    T->Close();
    T->Open();
    ASSERT_TRUE(T->Locate("id", Variant(Id), {}));
    EXPECT_DOUBLE_EQ(T->FieldByName("amount")->AsFloat(), 12.25);
    EXPECT_TRUE(T->FieldByName("paid")->AsBoolean());
    EXPECT_EQ(T->FieldByName("placed")->AsDateTime().Value, EncodeDate(2024, 2, 29).Value);
    EXPECT_EQ(T->FieldByName("seen")->AsString(), "2024-02-29 13:45:10");
    EXPECT_EQ(T->FieldByName("note")->AsString(), Text);
    EXPECT_EQ(T->FieldByName("data")->AsString(), Bytes);
    ASSERT_TRUE(T->Locate("id", Variant(4), {}));
    for (const char* Name : {"paid", "placed", "seen", "note", "data"}) EXPECT_TRUE(T->FieldByName(Name)->IsNull()) << Name;
}

TEST_P(Drivers, AnIndexOrdersTheWalkBothWaysWithNullsWhereTheEnginePutsThem) {
    // customer_city: city descending, then name. Nulls are the smallest city on SQLite (so
    // last), the largest on PostgreSQL (so first): the order its index has.
    const bool NullsLarge = Db->Server();
    std::vector<std::pair<std::optional<std::string>, std::string>> Rows;
    for (int I = 1; I <= 100; ++I)
        Rows.emplace_back(I % 3 == 0 ? std::nullopt : std::optional<std::string>(I % 3 == 1 ? "Oslo" : "Bergen"),
                          "customer " + std::to_string(1000 + I));
    std::sort(Rows.begin(), Rows.end(), [&](const auto& A, const auto& B) {
        if (A.first != B.first) {
            if (!A.first || !B.first) return !A.first == NullsLarge;
            return *B.first < *A.first;
        }
        return A.second < B.second;
    });
    std::vector<std::string> Expected;
    for (const auto& R : Rows) Expected.push_back(R.second);

    TTable* T = Table("customer", "customer_city");
    T->Open();
    EXPECT_EQ(Walk(T, "name"), Expected) << "read forward in pages";
    std::vector<std::string> Back = Walk(T, "name", true);
    std::reverse(Back.begin(), Back.end());
    EXPECT_EQ(Back, Expected) << "read backward in pages";
    EXPECT_EQ(T->RecordCount(), 100);

    // Going to a record far away and walking on from it seeks from its values.
    ASSERT_TRUE(T->Locate("name", Variant("CUSTOMER 1050"), {loCaseInsensitive}));
    const auto At = std::find(Expected.begin(), Expected.end(), "customer 1050") - Expected.begin();
    T->Next();
    EXPECT_EQ(T->FieldByName("name")->AsString(), Expected[static_cast<std::size_t>(At + 1)]);
    T->Prior();
    T->Prior();
    EXPECT_EQ(T->FieldByName("name")->AsString(), Expected[static_cast<std::size_t>(At - 1)]);
    ASSERT_TRUE(T->Locate("name", Variant("CUSTOMER 109"), {loCaseInsensitive, loPartialKey}));
    const std::string FirstOf109 = NullsLarge ? "customer 1090" : "customer 1091";
    EXPECT_EQ(T->FieldByName("name")->AsString(), FirstOf109) << "the first in index order";
    EXPECT_FALSE(T->Locate("name", Variant("nobody"), {}));

    TBookmark B = T->GetBookmark();
    T->First();
    T->GotoBookmark(B);
    T->FreeBookmark(B);
    EXPECT_EQ(T->FieldByName("name")->AsString(), FirstOf109);
}

TEST_P(Drivers, MoveByBookmarksAndRefreshFollowWhatIsInTheTable) {
    TTable* T = Table("customer");
    T->Open();
    EXPECT_EQ(T->MoveBy(70), 70);
    EXPECT_EQ(T->MoveBy(100), 29);
    EXPECT_TRUE(T->Eof());
    T->First();
    T->MoveBy(60);
    TBookmark B = T->GetBookmark();
    T->First();
    T->GotoBookmark(B);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 61);
    T->Prior();
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 60) << "neighbours are read from the bookmarked record";
    Db->Exec("DELETE FROM customer WHERE id = 61");
    T->Refresh();
    EXPECT_FALSE(T->BookmarkValid(B));
    EXPECT_THROW(T->GotoBookmark(B), EDatabaseError);
    T->FreeBookmark(B);

    TTable* Other = Table("customer");
    Other->Open();
    Other->MoveBy(10);
    T->GotoCurrent(Other);
    EXPECT_EQ(T->FieldByName("id")->AsInteger(), 11);

    Db->Exec("DELETE FROM orders; DELETE FROM customer");
    T->Refresh();
    EXPECT_TRUE(T->Bof() && T->Eof() && T->IsEmpty());
}

TEST_P(Drivers, ADetailHoldsTheRecordsOfItsMasterInIndexOrder) {
    TTable* M = Table("customer");
    auto* MS = new TDataSource(&Owner);
    MS->DataSet = M;
    TTable* D = Table("orders", "orders_customer");
    D->MasterSource = MS;
    D->MasterFields = "id";
    M->Open();
    D->Open();
    EXPECT_EQ(Walk(D, "amount"), (std::vector<std::string>{"20", "10"})) << "customer 1, by date";
    M->Next();
    EXPECT_EQ(Walk(D, "amount"), (std::vector<std::string>{"30"}));
    M->Next();
    EXPECT_EQ(Walk(D, "placed"), (std::vector<std::string>{"<null>"}));
    M->Next();
    EXPECT_TRUE(D->Eof() && D->Bof()) << "customer 4 has no orders";

    D->Insert();
    D->FieldByName("amount")->SetAsFloat(5);
    D->Post();
    EXPECT_EQ(Db->Scalar("SELECT customer_id FROM orders WHERE amount = 5"), "4") << "a new detail belongs to its master";
}

TEST_P(Drivers, AFailedWriteLeavesNothingAndTheRecordOpenForAnotherTry) {
    TTable* T = Table("customer");
    T->Open();
    T->Edit();
    T->FieldByName("name")->SetAsString("customer 1002");  // taken
    try {
        T->Post();
        FAIL() << "a duplicate name was written";
    } catch (const EDBEngineError& E) {
        if (Db->Server())
            EXPECT_EQ(E.SQLState, "23505");
        else
            EXPECT_NE(E.ErrorCode, 0);
    }
    EXPECT_EQ(T->State(), dsEdit);
    T->FieldByName("name")->SetAsString("renamed");
    T->Post();
    EXPECT_EQ(Db->Scalar("SELECT name FROM customer WHERE id = 1"), "renamed");

    // Inside the application's transaction a failed write undoes only itself.
    TDatabase* Database = T->Database();
    Database->StartTransaction();
    T->Edit();
    T->FieldByName("city")->SetAsString("Tromso");
    T->Post();
    T->Append();
    T->FieldByName("name")->SetAsString("renamed");
    EXPECT_THROW(T->Post(), EDBEngineError);
    T->Cancel();
    ASSERT_TRUE(T->Locate("id", Variant(50), {}));
    T->Delete();
    Database->Commit();
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM customer WHERE city = 'Tromso'"), "1") << "the write before the failure stays";
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM customer"), "99") << "the delete after the failure was committed";

    TTable* O = Table("orders");
    O->Open();
    O->Edit();
    O->FieldByName("amount")->SetAsFloat(-1);
    EXPECT_THROW(O->Post(), EDBEngineError) << "the check constraint";
    O->Cancel();
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM orders WHERE amount < 0"), "0");
}

TEST_P(Drivers, QueriesBindParametersRunStatementsAndWriteBackWhenLive) {
    TQuery* Q = Query("SELECT id, name, city FROM customer WHERE city = :city AND name <> ':city ?' ORDER BY id");
    Q->ParamByName("city")->SetAsString("Bergen");
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), 33);
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "customer 1002");

    TQuery* U = Query("UPDATE customer SET city = :to WHERE city = :from");
    U->ParamByName("to")->SetAsString("Stavanger");
    U->ParamByName("from")->SetAsString("Oslo");
    U->ExecSQL();
    EXPECT_EQ(U->RowsAffected(), 34);

    TQuery* L = Query("SELECT id, name, city FROM customer WHERE id <= 3 ORDER BY id");
    L->RequestLive = true;
    L->Open();
    ASSERT_TRUE(L->CanModify());
    L->Next();
    L->Edit();
    L->FieldByName("city")->SetAsString("Bodo");
    L->Post();
    EXPECT_EQ(Db->Scalar("SELECT city FROM customer WHERE id = 2"), "Bodo");
    L->Append();
    L->FieldByName("name")->SetAsString("new");
    L->Post();
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM customer WHERE name = 'new'"), "1");
    EXPECT_EQ(L->FieldByName("id")->AsInteger(), 101);
}

// The engine ends the application's transaction behind the datasets: on SQLite a trigger's
// RAISE(ROLLBACK) in the write itself, on a server the connection that another client ends
// before the write. Every write of the transaction is undone; the datasets' writes are refused
// until the application ends it (Commit says so, Rollback does not); then writes go through
// again. The same through the fault-injection mode's connection, which wraps the driver's.
TEST_P(Drivers, ATransactionTheEngineEndedRefusesEveryWriteUntilTheApplicationEndsIt) {
    if (!Db->Server())
        Db->Exec("CREATE TRIGGER lose BEFORE UPDATE OF city ON customer WHEN NEW.city = 'lost' "
                 "BEGIN SELECT RAISE(ROLLBACK, 'the whole transaction goes'); END");
    const auto Count = [&](const std::string& Where) { return Db->Scalar("SELECT count(*) FROM customer WHERE " + Where); };
    std::uint64_t Before = 0;
    int Round = 0;
    for (const bool Watched : {false, true})
        for (const bool Commits : {true, false}) {
            SCOPED_TRACE(std::string(Watched ? "watched, " : "") + (Commits ? "Commit" : "Rollback"));
            const std::string R = std::to_string(++Round);
            std::optional<TFaultInjector> Faults;
            if (Watched) Faults.emplace();
            TComponent Own(nullptr);
            auto* T = new TTable(&Own);
            T->DatabaseName = Db->Path();
            T->TableName = "customer";
            T->Open();
            auto* Q = new TQuery(&Own);
            Q->DatabaseName = Db->Path();
            Q->SQL->Add("SELECT id, name, city FROM customer WHERE id <= 3 ORDER BY id");
            Q->RequestLive = true;
            Q->Open();
            TDatabase* Database = T->Database();

            Database->StartTransaction();
            T->Append();
            T->FieldByName("name")->SetAsString("in the transaction " + R);
            T->Post();
            ASSERT_TRUE(T->Locate("id", Variant(1), {}));
            T->Edit();
            T->FieldByName("city")->SetAsString("lost");
            if (Db->Server())
                Db->Connection().Execute(
                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
            std::uint64_t Lost = 0;
            try {
                T->Post();
                ADD_FAILURE() << "the write went through";
            } catch (const ETransactionLost& E) {
                Lost = E.Transaction;
                EXPECT_TRUE(E.Message.starts_with("The transaction was rolled back: ")) << E.Message;
                if (Db->Server()) {
                    EXPECT_TRUE(E.SQLState == "57P01" || E.SQLState.starts_with("08")) << E.SQLState << ": " << E.Message;
                } else {
                    EXPECT_NE(E.Message.find("the whole transaction goes"), std::string::npos) << E.Message;
                    EXPECT_NE(E.ErrorCode, 0);
                }
            }
            EXPECT_NE(Lost, 0u);
            EXPECT_NE(Lost, Before) << "each transaction has an id of its own";
            Before = Lost;
            T->Cancel();
            EXPECT_FALSE(Database->InTransaction());

            // Each would otherwise be committed on its own, outside the transaction.
            const std::pair<const char*, std::function<void()>> Writes[] = {
                {"insert", [&] { T->Append(); T->FieldByName("name")->SetAsString("after the loss " + R); T->Post(); }},
                {"update", [&] { ASSERT_TRUE(T->Locate("id", Variant(2), {})); T->Edit(); T->FieldByName("city")->SetAsString("Tromso"); T->Post(); }},
                {"delete", [&] { ASSERT_TRUE(T->Locate("id", Variant(50 + Round), {})); T->Delete(); }},
                {"query update", [&] { Q->First(); Q->Edit(); Q->FieldByName("city")->SetAsString("Tromso"); Q->Post(); }},
            };
            for (const auto& [Name, Write] : Writes) {
                try {
                    Write();
                    ADD_FAILURE() << "the " << Name << " went through";
                } catch (const ETransactionLost& E) {
                    EXPECT_EQ(E.Transaction, Lost) << Name;
                }
                T->Cancel();
                Q->Cancel();
            }
            EXPECT_EQ(Count("name LIKE 'in the transaction%' OR name LIKE 'after the loss%' OR city IN ('lost', 'Tromso')"), "0");
            EXPECT_EQ(Count("id = " + std::to_string(50 + Round)), "1");

            if (Commits) {
                try {
                    Database->Commit();
                    ADD_FAILURE() << "a lost transaction committed";
                } catch (const ETransactionLost& E) {
                    EXPECT_EQ(E.Transaction, Lost);
                }
                try {
                    Database->Commit();
                    ADD_FAILURE() << "committed twice";
                } catch (const ETransactionLost&) {
                    ADD_FAILURE() << "the application was told twice";
                } catch (const EDatabaseError& E) {
                    EXPECT_EQ(E.Message, "No transaction is active");
                }
            } else {
                Database->Rollback();
                EXPECT_THROW(Database->Rollback(), EDatabaseError);
            }

            // Writes go through again: on their own, and in the next transaction.
            T->Append();
            T->FieldByName("name")->SetAsString("after the end " + R);
            T->Post();
            Database->StartTransaction();
            ASSERT_TRUE(T->Locate("id", Variant(50 + Round), {}));
            T->Delete();
            Database->Commit();
            EXPECT_EQ(Count("name = 'after the end " + R + "'"), "1");
            EXPECT_EQ(Count("id = " + std::to_string(50 + Round)), "0");
            delete Q;
            delete T;
            Session->DropConnections();
        }
}

INSTANTIATE_TEST_SUITE_P(, Drivers, ::testing::ValuesIn(vcltest::Drivers), vcltest::DriverTestName);

}  // namespace
