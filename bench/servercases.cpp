// The server cases: a database written with plain libpq, the project side through the
// component on a postgresql:// URI, the reference side through PQprepare/PQexecPrepared. The
// server's statement statistics (pg_stat_statements) count what each side ran.
#include "servercases.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <vcl/imglist.h>

#include "chain.h"

namespace bench {

namespace {

// A result freed when it goes; an error result throws with the server's message.
class TPgResult {
public:
    TPgResult(PGconn* Conn, PGresult* Res) : FRes(Res) {
        const ExecStatusType S = PQresultStatus(Res);
        if (S != PGRES_COMMAND_OK && S != PGRES_TUPLES_OK) {
            const std::string Msg = Res ? PQresultErrorMessage(Res) : PQerrorMessage(Conn);
            PQclear(Res);
            throw std::runtime_error("server: " + Msg);
        }
    }
    ~TPgResult() { PQclear(FRes); }
    TPgResult(const TPgResult&) = delete;
    TPgResult& operator=(const TPgResult&) = delete;
    operator PGresult*() const { return FRes; }

private:
    PGresult* FRes;
};

// A bare connection to one database of the server.
class TPgConnection {
public:
    explicit TPgConnection(const std::string& Uri) : FConn(PQconnectdb(Uri.c_str())) {
        if (PQstatus(FConn) != CONNECTION_OK) {
            const std::string Msg = PQerrorMessage(FConn);
            PQfinish(FConn);
            throw std::runtime_error("cannot connect to the benchmark server: " + Msg);
        }
        PQsetNoticeProcessor(FConn, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
    }
    ~TPgConnection() { PQfinish(FConn); }
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    TPgResult Query(const std::string& Sql) { return TPgResult(FConn, PQexec(FConn, Sql.c_str())); }
    void Exec(const std::string& Sql) { Query(Sql); }
    std::string Scalar(const std::string& Sql) {
        const TPgResult R = Query(Sql);
        return PQntuples(R) && !PQgetisnull(R, 0, 0) ? PQgetvalue(R, 0, 0) : "";
    }
    // Prepares Sql once under Name; Run executes it with text parameters.
    void Prepare(const char* Name, const char* Sql) { TPgResult(FConn, PQprepare(FConn, Name, Sql, 0, nullptr)); }
    TPgResult Run(const char* Name, std::initializer_list<std::string> Values) {
        std::vector<const char*> V;
        for (const std::string& S : Values) V.push_back(S.c_str());
        return TPgResult(FConn, PQexecPrepared(FConn, Name, static_cast<int>(V.size()), V.data(), nullptr, nullptr, 0));
    }

private:
    PGconn* FConn;
};

std::string Uri(const std::string& Folder, const std::string& Database) {
    return "postgresql:///" + Database + "?host=" + Folder + "&port=5432&user=postgres";
}

// Reads every value of every row of a prepared range as a dataset would have it (numbers
// converted, texts measured); the rows.
long long ReadRange(TPgConnection& C, const char* Name, long long Key) {
    const TPgResult R = C.Run(Name, {std::to_string(Key)});
    volatile double Sink = 0;
    const int Rows = PQntuples(R), Columns = PQnfields(R);
    for (int Row = 0; Row < Rows; ++Row)
        for (int Col = 0; Col < Columns; ++Col) {
            if (PQgetisnull(R, Row, Col)) continue;
            const char* V = PQgetvalue(R, Row, Col);
            switch (PQftype(R, Col)) {
                case 20: case 21: case 23: Sink = Sink + static_cast<double>(std::strtoll(V, nullptr, 10)); break;
                case 700: case 701: Sink = Sink + std::strtod(V, nullptr); break;
                default: Sink = Sink + PQgetlength(R, Row, Col); break;
            }
        }
    return Rows;
}

// Masters 1.. have the details the expansions read; the two masters after them are the
// project's move source and target, the two after those the reference's.
class TServerDatabase {
public:
    TServerDatabase(const std::string& Folder, const TServerShape& Shape)
        : FName("ramelo_bench_" + std::to_string(::getpid())), FAdmin(Uri(Folder, "postgres")) {
        FAdmin.Exec("DROP DATABASE IF EXISTS " + FName);
        FAdmin.Exec("CREATE DATABASE " + FName);
        FUri = Uri(Folder, FName);
        // Without the statistics the counts are left out; the timings stand.
        try {
            FAdmin.Exec("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
            FAdmin.Scalar("SELECT count(*) FROM pg_stat_statements");
            FCounting = true;
        } catch (const std::runtime_error&) {
        }
        TPgConnection C(FUri);
        C.Exec(R"(
CREATE TABLE masters (id integer PRIMARY KEY, name text);
CREATE TABLE details (id integer PRIMARY KEY, master_id integer, name text, amount double precision);
CREATE INDEX details_by_master ON details (master_id);
)");
        std::vector<int> Counts = Shape.ExpandCounts;
        Counts.insert(Counts.end(), {Shape.Moved, 0, Shape.Moved, 0});
        long long Next = 1;
        for (std::size_t M = 0; M < Counts.size(); ++M) {
            const std::string Id = std::to_string(M + 1);
            C.Exec("INSERT INTO masters VALUES (" + Id + ", 'Master " + Id + "')");
            C.Exec("INSERT INTO details SELECT " + std::to_string(Next) + " + g, " + Id +
                   ", 'Detail ' || (g + 1), (g % 997) / 8.0 FROM generate_series(0, " + std::to_string(Counts[M] - 1) + ") g");
            Next += Counts[M];
        }
        C.Exec("ANALYZE");
        FDatabaseOid = C.Scalar("SELECT oid FROM pg_database WHERE datname = current_database()");
    }
    ~TServerDatabase() {
        try {
            FAdmin.Exec("DROP DATABASE IF EXISTS " + FName + " WITH (FORCE)");
        } catch (const std::runtime_error&) {
        }
    }

    const std::string& UriOf() const { return FUri; }

    // The statements the server ran in the benchmark database between the two calls, and the
    // rows they returned or changed; "" without the statistics.
    void StartCounting() {
        if (FCounting) FAdmin.Exec("SELECT pg_stat_statements_reset()");
    }
    std::string Counted() {
        if (!FCounting) return "";
        const TPgResult R = FAdmin.Query("SELECT coalesce(sum(calls), 0), coalesce(sum(rows), 0) FROM pg_stat_statements WHERE dbid = " +
                                         FDatabaseOid);
        return std::string("; ") + PQgetvalue(R, 0, 0) + " statements, " + PQgetvalue(R, 0, 1) + " rows";
    }

private:
    std::string FName, FUri, FDatabaseOid;
    TPgConnection FAdmin;
    bool FCounting = false;
};

class TServerSuite {
public:
    TServerSuite(const std::string& Folder, const TServerShape& Shape, int Repeat, std::vector<TResult>& Results)
        : FShape(Shape), FRepeat(Repeat), FResults(Results), FDb(Folder, Shape), FBare(FDb.UriOf()) {
        FBare.Prepare("range", "SELECT id, master_id, name, amount FROM details WHERE master_id = $1 ORDER BY id");
        FBare.Prepare("move", "UPDATE details SET master_id = $1 WHERE id = $2");
    }

    // The master with N details expanded after another node was expanded last.
    void Expand() {
        TChain C(FDb.UriOf(), {{"masters", ""}, {"details", "master_id"}});
        for (std::size_t M = 0; M < FShape.ExpandCounts.size(); ++M) {
            vcl::TTreeNode* Node = C.Root()->Item(static_cast<int>(M));
            vcl::TTreeNode* Other = C.Root()->Item(M == 0 ? 1 : 0);
            const TTimedSide Project{[&] {
                                         Node->Collapse(false);
                                         Other->Expand(false);
                                         Other->Collapse(false);
                                     },
                                     [&] { Node->Expand(false); }};
            const TTimedSide Reference{nullptr, [&] { ReadRange(FBare, "range", static_cast<long long>(M) + 1); }};
            const int N = FShape.ExpandCounts[M];
            Report("expand one node on the server, N = " + std::to_string(N), Project, Reference, N, "child", "row");
        }
    }

    // K checked records moved to another master by the tree, and back on the next turn; the
    // reference runs the same updates, each its own transaction as the tree's are, and reads
    // both ranges again, as the tree shows them after the move.
    void Move() {
        TChain C(FDb.UriOf(), {{"masters", ""}, {"details", "master_id"}});
        C.Tables[1]->IndexName = "details_by_master";  // the move finds the link field in it
        C.Tree->SelectStrategy = ramelo::tssMultiSelect;
        auto* Boxes = new vcl::TImageList(C.Form.get());  // check boxes: no box, unchecked, checked
        for (const char* G : {"  ", "[]", "[x]"}) Boxes->AddGlyph(G);
        C.Tree->StateImages = Boxes;
        const int First = static_cast<int>(FShape.ExpandCounts.size());
        auto* A = static_cast<ramelo::TRameloNode*>(C.Root()->Item(First));
        auto* B = static_cast<ramelo::TRameloNode*>(C.Root()->Item(First + 1));
        ramelo::TRameloNode* Target = nullptr;
        const TTimedSide Project{[&] {
                                     ramelo::TRameloNode* From = Target == B ? B : A;
                                     Target = From == A ? B : A;
                                     From->Expand(false);
                                     for (vcl::TTreeNode* N = From->getFirstChild(); N; N = N->getNextSibling())
                                         static_cast<ramelo::TRameloNode*>(N)->Change_CheckStatus();
                                 },
                                 [&] {
                                     C.Tree->Move(Target);
                                     if (C.Tree->MovedCount() != FShape.Moved)
                                         throw std::runtime_error("the move moved " + std::to_string(C.Tree->MovedCount()));
                                 }};
        const long long Left = First + 3, Right = First + 4;  // the reference's masters by id
        const long long FirstId = std::stoll(FBare.Scalar("SELECT min(id) FROM details WHERE master_id = " + std::to_string(Left)));
        long long To = Left;
        const TTimedSide Reference{nullptr, [&] {
                                       To = To == Right ? Left : Right;
                                       for (long long I = 0; I < FShape.Moved; ++I)
                                           FBare.Run("move", {std::to_string(To), std::to_string(FirstId + I)});
                                       ReadRange(FBare, "range", Left);
                                       ReadRange(FBare, "range", Right);
                                   }};
        Report("move " + std::to_string(FShape.Moved) + " records on the server", Project, Reference, FShape.Moved, "record",
               "record");
    }

private:
    void Report(const std::string& Case, const TTimedSide& Project, const TTimedSide& Reference, int N, const char* PUnit,
                const char* RUnit) {
        const auto [P, R] = TimeInterleaved(Project, Reference, FRepeat);
        if (Project.Setup) Project.Setup();
        FDb.StartCounting();
        Project.Timed();
        const std::string PC = FDb.Counted();
        FDb.StartCounting();
        Reference.Timed();
        const std::string RC = FDb.Counted();
        FResults.push_back({Case, Duration(P) + " (" + Duration(P / N) + " per " + PUnit + PC + ")",
                            Duration(R) + " (" + Duration(R / N) + " per " + RUnit + RC + ")", Ratio(P, R), "-", "-"});
    }

    const TServerShape& FShape;
    int FRepeat;
    std::vector<TResult>& FResults;
    TServerDatabase FDb;
    TPgConnection FBare;
};

}  // namespace

void RunServerCases(const std::string& SocketFolder, const TServerShape& Shape, int Repeat, std::vector<TResult>& Results) {
    TServerSuite S(SocketFolder, Shape, Repeat, Results);
    S.Expand();
    S.Move();
}

}  // namespace bench
