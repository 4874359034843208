// What only a database server shows: other clients' writes and locks, a connection the server
// ends, connection failures that must name the server but never the password, and names and
// values that must reach it unchanged.
#include <gtest/gtest.h>

#include "testdatabase.h"
#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

const char* Script =
    "CREATE TABLE item (id %KEY%, name TEXT NOT NULL, qty INTEGER);"
    "INSERT INTO item (name, qty) VALUES ('a', 1), ('b', 2), ('c', 3);";

class Server : public ::testing::Test {
protected:
    std::unique_ptr<vcltest::TTestDatabase> Db;
    TComponent Owner{nullptr};
    TDatabase* Database = nullptr;

    void SetUp() override {
        SKIP_WITHOUT_DRIVER("POSTGRESQL");
        Db = std::make_unique<vcltest::TTestDatabase>("POSTGRESQL", Script);
        // An application's database component: a short wait for locks.
        Database = new TDatabase(&Owner);
        Database->DatabaseName = "server";
        Database->DriverName = "POSTGRESQL";
        Database->Params->Add("PATH=" + Db->Path());
        Database->Params->Add("BUSY TIMEOUT=200");
    }
    TTable* Items() {
        auto* T = new TTable(&Owner);
        T->DatabaseName = "server";
        T->TableName = "item";
        T->Open();
        return T;
    }
    static std::vector<std::string> Names(TDataSet* D) {
        std::vector<std::string> R;
        for (D->First(); !D->Eof(); D->Next()) R.push_back(D->FieldByName("name")->AsString());
        return R;
    }
};

TEST_F(Server, AnotherClientsInsertAndDeleteAreSeenAfterARefresh) {
    TTable* T = Items();
    auto Other = Db->Connect();
    Other->Execute("INSERT INTO item (name) VALUES (?)", {Variant("d")});
    Other->Execute("DELETE FROM item WHERE name = ?", {Variant("a")});
    T->Refresh();
    EXPECT_EQ(Names(T), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(Server, ARowLockedByAnotherTransactionIsAnErrorAndARetrySucceedsOnceTheLockIsGone) {
    TTable* T = Items();
    auto Other = Db->Connect();
    Other->Execute("BEGIN");
    Other->Execute("UPDATE item SET qty = 10 WHERE name = 'a'");
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(5);
    try {
        T->Post();
        FAIL() << "the write went through a lock";
    } catch (const EDBEngineError& E) {
        EXPECT_EQ(E.SQLState, "55P03") << E.Message;
    }
    EXPECT_EQ(T->State(), dsEdit) << "the edit stays open for a retry";
    EXPECT_FALSE(Database->InTransaction()) << "the failed write's own transaction is gone";
    Other->Execute("COMMIT");
    T->Post();
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "5");
}

TEST_F(Server, ASerializationFailureInTheApplicationsTransactionIsAnErrorAndARetryAfterRollbackSucceeds) {
    TTable* T = Items();
    Database->StartTransaction();
    Database->Execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    T->Refresh();  // the transaction's snapshot
    Db->Connect()->Execute("UPDATE item SET qty = 10 WHERE name = 'a'");
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(5);
    try {
        T->Post();
        FAIL() << "a write over another's committed change went through";
    } catch (const EDBEngineError& E) {
        EXPECT_EQ(E.SQLState, "40001") << E.Message;
    }
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_TRUE(Database->InTransaction()) << "the failed write undid only itself";
    Database->Rollback();
    T->Post();
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "5");
}

TEST_F(Server, AConnectionTheServerEndsLosesNothingAndTheNextTryReconnects) {
    TTable* T = Items();
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(7);
    Db->Connection().Execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    try {
        T->Post();
        FAIL() << "a write on a dead connection reported success";
    } catch (const EDBEngineError& E) {
        // The server's own word (57P01, terminated by an administrator) or a lost connection (08...).
        EXPECT_TRUE(E.SQLState == "57P01" || E.SQLState.starts_with("08")) << E.SQLState << ": " << E.Message;
    }
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "1");
    T->Post();
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "7");
    EXPECT_EQ(Names(T), (std::vector<std::string>{"a", "b", "c"})) << "browsing goes on";
}

// A read that meets the loss tells of the connection; the transaction stays lost all the
// same: the reads after it reconnect, the writes are refused until the application ends it.
TEST_F(Server, AReadThatMeetsTheLossInTheApplicationsTransactionLeavesItLostAndNoWriteReconnectsIntoIt) {
    TTable* T = Items();
    Database->StartTransaction();
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(7);
    T->Post();
    Db->Connection().Execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_THROW(T->Refresh(), EDBEngineError);
    T->Refresh();
    EXPECT_EQ(T->FieldByName("qty")->AsInteger(), 1) << "read on a new connection: the write went with the transaction";
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(8);
    EXPECT_THROW(T->Post(), ETransactionLost);
    T->Cancel();
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "1");
    Database->Rollback();
    T->Edit();
    T->FieldByName("qty")->SetAsInteger(9);
    T->Post();
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "9");
}

// The server ends the connection in the middle of a write (its trigger ends its own backend):
// inside the application's transaction that transaction is lost; in the write's own
// transaction only the write failed, and the next one goes through.
TEST_F(Server, AConnectionEndedInTheMiddleOfAWriteLosesTheApplicationsTransactionButNotTheNextOwnWrite) {
    Db->Exec("CREATE FUNCTION end_backend() RETURNS trigger AS $$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
             "RETURN NEW; END $$ LANGUAGE plpgsql;"
             "CREATE TRIGGER end_backend BEFORE UPDATE ON item FOR EACH ROW WHEN (NEW.qty = 0) EXECUTE FUNCTION end_backend()");
    TTable* T = Items();
    for (const bool InTransaction : {true, false}) {
        SCOPED_TRACE(InTransaction ? "the application's transaction" : "the write's own transaction");
        if (InTransaction) Database->StartTransaction();
        T->Edit();
        T->FieldByName("qty")->SetAsInteger(0);
        try {
            T->Post();
            FAIL() << "a write on a dead connection reported success";
        } catch (const ETransactionLost& E) {
            EXPECT_TRUE(InTransaction) << E.Message;
        } catch (const EDBEngineError& E) {
            EXPECT_FALSE(InTransaction) << E.Message;
            EXPECT_TRUE(E.SQLState == "57P01" || E.SQLState.starts_with("08")) << E.SQLState << ": " << E.Message;
        }
        T->FieldByName("qty")->SetAsInteger(5);
        if (InTransaction) {
            EXPECT_THROW(T->Post(), ETransactionLost);
            EXPECT_THROW(Database->Commit(), ETransactionLost);
        }
        T->Post();
        EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "5");
        Db->Exec("UPDATE item SET qty = 1 WHERE name = 'a'");
        T->Refresh();
    }
}

TEST_F(Server, AStatementMadeBeforeAReconnectionKeepsTheValuesBoundToIt) {
    Items();
    auto& C = Database->Connection();
    const char* SQL = "SELECT name FROM item WHERE qty = ?";
    C.Execute(SQL, {Variant(1)});  // prepared and kept in the cache
    Db->Connection().Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_THROW(C.Execute("SELECT 1"), EDBEngineError);
    TStatementHandle S = C.Prepare(SQL);
    S->Bind(1, Variant(2));
    ASSERT_TRUE(S->Step()) << "prepared again on the new connection with its value";
    EXPECT_EQ(S->Value(0).AsString(), "b");
}

TEST_F(Server, HostileNamesAndValuesReachTheServerUnchanged) {
    const std::string Table = "it\"em; DROP TABLE item; --";
    const std::string Column = "na'me ?1 :x $1";
    auto& C = Db->Connection();
    C.ExecuteScript("CREATE TABLE " + C.QuoteName(Table) + " (id SERIAL PRIMARY KEY, " + C.QuoteName(Column) + " TEXT)");
    auto* T = new TTable(&Owner);
    T->DatabaseName = "server";
    T->TableName = Table;
    T->Open();
    const char* Values[] = {"'); DROP TABLE item; --", "$1 ? :x ?2 $$dollar$$", "back\\slash E'\\''", "\xe2\x98\x83 snow"};
    for (const char* V : Values) {
        T->Append();
        T->FieldByName(Column)->SetAsString(V);
        T->Post();
    }
    T->Close();
    T->Open();
    std::vector<std::string> Read;
    for (T->First(); !T->Eof(); T->Next()) Read.push_back(T->FieldByName(Column)->AsString());
    EXPECT_EQ(Read, std::vector<std::string>(std::begin(Values), std::end(Values)));
    EXPECT_EQ(Db->Scalar("SELECT count(*) FROM item"), "3");

    // Markers inside literals, quoted names, casts and comments are the server's text.
    auto* Q = new TQuery(&Owner);
    Q->DatabaseName = "server";
    Q->SQL->Add("SELECT '?' AS q, :a::int + 1 AS a, \"qty\" AS \":d\" -- :e ?\n"
                "FROM item /* :f ? */ WHERE name = :name");
    EXPECT_EQ(Q->Params->Count(), 2);
    Q->ParamByName("a")->SetAsString("41");
    Q->ParamByName("name")->SetAsString("b");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("q")->AsString(), "?");
    EXPECT_EQ(Q->FieldByName("a")->AsInteger(), 42);
    EXPECT_EQ(Q->FieldByName(":d")->AsInteger(), 2);
    // The server's own literals: dollar quotes, escapes, nested comments.
    TStatementHandle S = C.Prepare("SELECT $$ :b ? $$, E'\\' :c', ?2 /* /* :d */ ? */, :e, ?");
    EXPECT_EQ(S->ParamCount(), 4);
    EXPECT_EQ(S->ParamIndex("e"), 3);
    for (int I = 1; I <= 4; ++I) S->Bind(I, Variant(std::to_string(I)));
    ASSERT_TRUE(S->Step());
    EXPECT_EQ(S->Value(0).AsString(), " :b ? ");
    EXPECT_EQ(S->Value(1).AsString(), "' :c");
    EXPECT_EQ(S->Value(2).AsString(), "2");
    EXPECT_EQ(S->Value(3).AsString(), "3");
    EXPECT_EQ(S->Value(4).AsString(), "4");
    S.Release();

    T->Append();
    T->FieldByName(Column)->SetAsString(std::string("nul\0byte", 8));
    EXPECT_THROW(T->Post(), EDBEngineError) << "text cannot hold a NUL: refused, not cut short";
}

TEST_F(Server, AReadOnlyDatabaseRefusesWritesAndManyStatementTextsDoNotPileUpOnTheServer) {
    Database->Params->Put(0, "PATH=" + vcltest::Replaced(Db->Path(), "postgresql:///", "postgresql://postgres:s3cret@/"));
    Database->Params->Add("READ ONLY=TRUE");
    TTable* T = Items();
    try {
        T->Edit();
        FAIL() << "a read-only database opened an edit";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("read-only"), std::string::npos) << E.Message;
        EXPECT_EQ(E.Message.find("s3cret"), std::string::npos) << E.Message;
    }
    try {
        Database->Execute("UPDATE item SET qty = 9");
        FAIL() << "a read-only database took a write";
    } catch (const EDBEngineError& E) {
        EXPECT_EQ(E.SQLState, "25006") << E.Message;
    }
    EXPECT_EQ(Db->Scalar("SELECT qty FROM item WHERE name = 'a'"), "1");

    auto& C = Database->Connection();
    for (int I = 0; I < 300; ++I) C.Execute("SELECT " + std::to_string(I));
    TStatementHandle S = C.Prepare("SELECT count(*) FROM pg_prepared_statements");
    ASSERT_TRUE(S->Step());
    EXPECT_LT(S->Int64(0), 200) << "statements dropped from the cache are dropped on the server";
}

TEST_F(Server, ATableWithoutAnIntegerKeyIsRefusedWithTheReason) {
    Db->Exec("CREATE TABLE tag (name TEXT PRIMARY KEY)");
    auto* T = new TTable(&Owner);
    T->DatabaseName = "server";
    T->TableName = "tag";
    try {
        T->Open();
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message.find("primary key of one integer column"), std::string::npos) << E.Message;
    }
}

struct TUnreachable {
    const char* Name;
    std::vector<const char*> Params;
    const char* Where;
};

void PrintTo(const TUnreachable& U, std::ostream* OS) { *OS << U.Name; }

class UnreachableServer : public ::testing::TestWithParam<TUnreachable> {};

// A server that is not there fails at once with a message naming where it was looked for,
// and never shows the password, wherever it was given.
TEST_P(UnreachableServer, FailsNamingHostAndPortButNotThePassword) {
    SKIP_WITHOUT_DRIVER("POSTGRESQL");
    TComponent Owner(nullptr);
    auto* D = new TDatabase(&Owner);
    D->DatabaseName = "gone";
    D->DriverName = "POSTGRESQL";
    for (const char* P : GetParam().Params) D->Params->Add(P);
    try {
        D->Open();
        FAIL() << "connected to nothing";
    } catch (const EDBEngineError& E) {
        EXPECT_NE(E.Message.find(GetParam().Where), std::string::npos) << E.Message;
        EXPECT_EQ(E.Message.find("s3cret"), std::string::npos) << E.Message;
        EXPECT_EQ(E.SQLState, "08001");
    }
}

INSTANTIATE_TEST_SUITE_P(
    , UnreachableServer,
    ::testing::Values(
        TUnreachable{"Uri", {"PATH=postgresql://app:s3cret@/sales?host=/nonexistent-folder&port=5999"}, "/nonexistent-folder, port 5999"},
        TUnreachable{"Params", {"PATH=sales", "HOST=127.0.0.1", "PORT=1", "PASSWORD=s3cret"}, "127.0.0.1, port 1"},
        TUnreachable{"ConnectionString", {"PATH=host=/nonexistent-folder port=5998 password=s3cret"}, "port 5998"},
        TUnreachable{"MalformedUri", {"PATH=postgresql://app:s3cret@/sales?port=%zz"}, "not valid"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PathWithoutPassword, LeavesOutThePasswordOfAUriOrConnectionString) {
    const std::pair<const char*, const char*> Cases[] = {
        {"postgresql://app:s3cret@db.example/sales", "postgresql://app@db.example/sales"},
        {"postgres://app:s3:cr@et@host", "postgres://app@host"},
        {"postgresql:///sales?host=/run/pg&password=s3cret&port=5433", "postgresql:///sales?host=/run/pg&password=***&port=5433"},
        {"host=db password = 's3 \\'cret' user=app", "host=db password =*** user=app"},
        {"postgresql://app@host/sales", "postgresql://app@host/sales"},
        {"/home/me/sales.db", "/home/me/sales.db"},
    };
    for (const auto& [Path, Shown] : Cases) EXPECT_EQ(PathWithoutPassword(Path), Shown) << Path;
}

}  // namespace
