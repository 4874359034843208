// The benchmark suite: each case runs the component's way (the project side) and the least
// the engine must do for the same result (the reference side, a bare prepare/step loop) in
// one process, taking turns, and prints one table of medians and ratios.
//
//   ramelo_bench            every case at full size
//   ramelo_bench --smoke    every case once at a small size (no figure is judged)
//   ramelo_bench --only C   one case (expand, walk, select, full, million, server)
//   ramelo_bench --scale K  details, customers and selections divided by K
//
// The server cases run when RAMELO_TEST_PGHOST names a throwaway server's socket folder, as
// scripts/bench and scripts/pgserver set it.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <vcl/charcanvas.h>
#include <vcldb/dbtables.h>

#include "chain.h"
#include "harness.h"
#include "ramelo.h"
#include "salesdb.h"
#include "servercases.h"

using namespace vcl;
using namespace ramelo;
using namespace bench;

namespace {

struct TOptions {
    bool Smoke = false;
    int Repeat = 5;
    TShape Shape;
    int Selections = 10000;
    std::string Only;  // one case by name (for profiling), empty for all
    TServerShape Server;
};

// A bare connection for the reference side, and a prepared statement on it.
class TBareDatabase {
public:
    explicit TBareDatabase(const std::string& Path) {
        if (sqlite3_open_v2(Path.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the benchmark database");
    }
    ~TBareDatabase() {
        for (sqlite3_stmt* S : FStatements) sqlite3_finalize(S);
        sqlite3_close(FDb);
    }
    sqlite3_stmt* Prepare(const char* Sql) {
        sqlite3_stmt* S = nullptr;
        if (sqlite3_prepare_v2(FDb, Sql, -1, &S, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(FDb));
        FStatements.push_back(S);
        return S;
    }

private:
    sqlite3* FDb = nullptr;
    std::vector<sqlite3_stmt*> FStatements;
};

// Reads every column of the current row as its dataset would, and steps to the end; the rows.
long long ReadAll(sqlite3_stmt* S, long long Key) {
    sqlite3_reset(S);
    sqlite3_bind_int64(S, 1, Key);
    long long Rows = 0;
    volatile long long Sink = 0;
    while (sqlite3_step(S) == SQLITE_ROW) {
        for (int C = 0; C < sqlite3_column_count(S); ++C) switch (sqlite3_column_type(S, C)) {
                case SQLITE_INTEGER: Sink = Sink + sqlite3_column_int64(S, C); break;
                case SQLITE_FLOAT: Sink = Sink + static_cast<long long>(sqlite3_column_double(S, C)); break;
                case SQLITE_TEXT: Sink = Sink + sqlite3_column_bytes(S, C) + *sqlite3_column_text(S, C); break;
                default: break;
            }
        ++Rows;
    }
    return Rows;
}

// The heap the children's texts take beyond the nodes: one block each, none for an empty text.
std::int64_t TextHeap(TTreeNode* Parent) {
    std::int64_t Bytes = 0;
    for (TTreeNode* C = Parent->getFirstChild(); C; C = C->getNextSibling())
        Bytes += static_cast<std::int64_t>(TNodeText::BlockSize(C->Text().size()));
    return Bytes;
}

std::string Megabytes(std::int64_t Bytes) { return Fixed(static_cast<double>(Bytes) / (1024.0 * 1024.0), 1) + " MB"; }

class TSuite {
public:
    TSuite(const TOptions& O, const std::string& Path) : FO(O), FPath(Path), FBare(Path) {}

    void Run() {
        const std::pair<const char*, void (TSuite::*)()> Cases[] = {
            {"expand", &TSuite::ExpandOneNode}, {"walk", &TSuite::WalkRange},     {"select", &TSuite::SelectNodes},
            {"full", &TSuite::FullExpand},      {"million", &TSuite::MillionChildren},
        };
        for (const auto& [Name, Case] : Cases)
            if (FO.Only.empty() || FO.Only == Name) (this->*Case)();
        if (FO.Only.empty() || FO.Only == "server") ServerCases();
        PrintTable(FResults);
    }

private:
    // Expanding the master with Count details, after another node was expanded last, as a
    // user opens one node after another.
    void ExpandOneNode() {
        TChain C(FPath, {{"masters", ""}, {"details", "master_id"}});
        sqlite3_stmt* Bare = FBare.Prepare("SELECT rowid, id, master_id, name, amount FROM details WHERE master_id = ? ORDER BY id");
        const int Counts = static_cast<int>(FO.Shape.DetailCounts.size()) - 1;  // the largest has its own cases
        std::vector<double> PerChild;
        for (int M = 0; M < Counts; ++M) {
            TTreeNode* Node = C.Root()->Item(M);
            TTreeNode* Other = C.Root()->Item(M == 0 ? 1 : 0);
            const TTimedSide Project{[&] {
                                         Node->Collapse(false);
                                         Other->Expand(false);
                                         Other->Collapse(false);
                                     },
                                     [&] { Node->Expand(false); }};
            const TTimedSide Reference{nullptr, [&] { ReadAll(Bare, M + 1); }};
            const auto [P, R] = TimeInterleaved(Project, Reference, FO.Repeat);
            const int N = FO.Shape.DetailCounts[static_cast<std::size_t>(M)];
            PerChild.push_back(P / N);
            Project.Setup();
            const auto [PC, RC] = CountBoth(Project, Reference);
            FResults.push_back({"expand one node, N = " + std::to_string(N),
                                Duration(P) + " (" + Fixed(P / N * 1e9, 0) + " ns/child; " + Counted(PC) + ")",
                                Duration(R) + " (" + Fixed(R / N * 1e9, 0) + " ns/row; " + Counted(RC) + ")", Ratio(P, R),
                                "<= 2x", Judge(P / R <= 2)});
            if (M == Counts - 1 && Counts >= 2) {
                const double Growth = P / (PerChild[PerChild.size() - 2] * FO.Shape.DetailCounts[static_cast<std::size_t>(M - 1)]);
                FResults.push_back({"expand one node, linearity t(" + std::to_string(N) + ")/t(" +
                                        std::to_string(FO.Shape.DetailCounts[static_cast<std::size_t>(M - 1)]) + ")",
                                    Fixed(Growth, 1), "-", "-", "<= 11", Judge(Growth <= 11)});
            }
            if (M == Counts - 1) HeapPerNode(C, Node);
        }
    }

    // The heap that stays with the children of a node: nodes, bookmarks and their bookkeeping,
    // with the detail dataset closed so that the rows it read are not counted.
    void HeapPerNode(TChain& C, TTreeNode* Node) {
        TTable* Details = C.Tables.back();
        Node->Collapse(false);
        Details->Close();
        const std::int64_t Before = LiveHeap();
        Node->Expand(false);
        Details->Close();
        const std::int64_t After = LiveHeap();
        // In whole bytes: what the expansion holds once, whatever its size (a few label widths
        // counted), spreads a fraction of a byte over its children.
        const long PerNode = std::lround(static_cast<double>(After - Before - TextHeap(Node)) / Node->Count());
        Details->Open();
        FResults.push_back({"heap per record node beyond its text", std::to_string(PerNode) + " B", "-", "-", "<= 96 B",
                            Judge(PerNode <= 96)});
    }

    // A detail range walked with Next, reading two fields of every record.
    void WalkRange() {
        TChain C(FPath, {{"masters", ""}, {"details", "master_id"}});
        TTable* Masters = C.Tables[0];
        TTable* Details = C.Tables[1];
        const int M = static_cast<int>(FO.Shape.DetailCounts.size()) - 2;  // 100k at full size
        const int N = FO.Shape.DetailCounts[static_cast<std::size_t>(M)];
        Masters->First();
        Masters->MoveBy(M);
        TField* Id = Details->FieldByName("id");
        TField* Name = Details->FieldByName("name");
        volatile std::size_t Sink = 0;
        sqlite3_stmt* Bare = FBare.Prepare("SELECT rowid, id, master_id, name, amount FROM details WHERE master_id = ? ORDER BY id");
        const TTimedSide Project{nullptr, [&] {
                                     for (Details->First(); !Details->Eof(); Details->Next())
                                         Sink = Sink + static_cast<std::size_t>(Id->AsInteger()) + Name->AsString().size();
                                 }};
        const TTimedSide Reference{nullptr, [&] {
                                       sqlite3_reset(Bare);
                                       sqlite3_bind_int64(Bare, 1, M + 1);
                                       while (sqlite3_step(Bare) == SQLITE_ROW)
                                           Sink = Sink + static_cast<std::size_t>(sqlite3_column_int64(Bare, 1)) +
                                                  static_cast<std::size_t>(sqlite3_column_bytes(Bare, 3)) +
                                                  *sqlite3_column_text(Bare, 3);
                                   }};
        const auto [P, R] = TimeInterleaved(Project, Reference, FO.Repeat);
        const auto [PC, RC] = CountBoth(Project, Reference);
        FResults.push_back({"walk a " + std::to_string(N) + "-record range with Next, two fields read",
                            Duration(P) + " (" + Counted(PC) + ")", Duration(R) + " (" + Counted(RC) + ")", Ratio(P, R),
                            "<= 1.5x", Judge(P / R <= 1.5)});
        // What the dataset keeps once the walk is done, against a walk of a tenth of the range.
        auto HeldAfterWalk = [&](int Master) {
            Masters->First();
            Masters->MoveBy(Master);
            Details->Close();
            const std::int64_t Before = LiveHeap();
            Details->Open();
            Project.Timed();
            return LiveHeap() - Before;
        };
        const std::int64_t Small = HeldAfterWalk(M - 1), Large = HeldAfterWalk(M);
        FResults.push_back({"heap a dataset keeps after walking " + std::to_string(N) + " records (against " +
                                std::to_string(FO.Shape.DetailCounts[static_cast<std::size_t>(M - 1)]) + ")",
                            Megabytes(Large) + " (" + Megabytes(Small) + ")", "-", "-", "bounded (< 2x)",
                            Judge(Large < 2 * Small)});
    }

    // Random leaves of the customers > orders > items tree selected one after another; the
    // reference looks the three records up by key.
    void SelectNodes() {
        TChain C(FPath, {{"customers", ""}, {"orders", "customer_id"}, {"items", "order_id"}});
        C.Tree->FullExpandv2(nullptr);
        std::vector<TTreeNode*> Leaves;
        for (TTreeNode* N = C.Root(); N; N = N->GetNext())
            if (N->Level() == 3) Leaves.push_back(N);
        std::mt19937 Random(14);
        std::vector<int> Picks;
        for (int I = 0; I < FO.Selections; ++I) Picks.push_back(static_cast<int>(Random() % Leaves.size()));
        sqlite3_stmt* Customer = FBare.Prepare("SELECT rowid, id, name, city FROM customers WHERE rowid = ?");
        sqlite3_stmt* Order = FBare.Prepare("SELECT rowid, id, customer_id, placed, total FROM orders WHERE rowid = ?");
        sqlite3_stmt* Item = FBare.Prepare("SELECT rowid, id, order_id, product, qty FROM items WHERE rowid = ?");
        const TShape& S = FO.Shape;
        const TTimedSide Project{nullptr, [&] {
                                     for (int P : Picks) Leaves[static_cast<std::size_t>(P)]->SetSelected(true);
                                 }};
        // Leaves in tree order are the items in id order.
        const TTimedSide Reference{nullptr, [&] {
                                       for (int P : Picks) {
                                           const long long ItemId = P + 1, OrderId = P / S.ItemsPerOrder + 1;
                                           ReadAll(Customer, (OrderId - 1) / S.OrdersPerCustomer + 1);
                                           ReadAll(Order, OrderId);
                                           ReadAll(Item, ItemId);
                                       }
                                   }};
        const auto [P, R] = TimeInterleaved(Project, Reference, FO.Repeat);
        const auto [PC, RC] = CountBoth(Project, Reference);
        const double PerSelection = static_cast<double>(PC.Statements) / FO.Selections;
        FResults.push_back({"select " + std::to_string(FO.Selections) + " random level-3 nodes",
                            Duration(P) + " (" + Fixed(PerSelection, 1) + " statements, " +
                                Fixed(static_cast<double>(PC.Rows) / FO.Selections, 1) + " rows per selection)",
                            Duration(R) + " (" + Counted(RC) + ")", Ratio(P, R), "<= 3x, 3 rows per selection",
                            Judge(P / R <= 3 && PC.Rows <= 3LL * FO.Selections)});
    }

    // The whole customers > orders > items tree built from the collapsed root; the reference
    // runs each detail SELECT once, depth first.
    void FullExpand() {
        TChain C(FPath, {{"customers", ""}, {"orders", "customer_id"}, {"items", "order_id"}});
        sqlite3_stmt* Customers = FBare.Prepare("SELECT rowid, id, name, city FROM customers WHERE ?1 = ?1 ORDER BY id");
        sqlite3_stmt* Orders = FBare.Prepare("SELECT rowid, id, customer_id, placed, total FROM orders WHERE customer_id = ? ORDER BY id");
        sqlite3_stmt* Items = FBare.Prepare("SELECT rowid, id, order_id, product, qty FROM items WHERE order_id = ? ORDER BY id");
        const TShape& S = FO.Shape;
        const TTimedSide Project{[&] { C.Tree->FullCollapsev2(nullptr); }, [&] { C.Tree->FullExpandv2(nullptr); }};
        const TTimedSide Reference{nullptr, [&] {
                                       ReadAll(Customers, 0);
                                       for (long long Cu = 1; Cu <= S.Customers; ++Cu) {
                                           ReadAll(Orders, Cu);
                                           for (long long O = 1; O <= S.OrdersPerCustomer; ++O)
                                               ReadAll(Items, (Cu - 1) * S.OrdersPerCustomer + O);
                                       }
                                   }};
        const auto [P, R] = TimeInterleaved(Project, Reference, FO.Repeat);
        Project.Setup();
        const auto [PC, RC] = CountBoth(Project, Reference);
        const long long Needed = 1 + S.Customers + static_cast<long long>(S.Customers) * S.OrdersPerCustomer;
        FResults.push_back({"FullExpandv2 of " + std::to_string(S.Customers) + " x " + std::to_string(S.OrdersPerCustomer) +
                                " x " + std::to_string(S.ItemsPerOrder),
                            Duration(P) + " (" + Counted(PC) + ")", Duration(R) + " (" + Counted(RC) + ")", Ratio(P, R),
                            "<= 2x, " + std::to_string(Needed) + " statements",
                            Judge(P / R <= 2 && PC.Statements <= Needed)});
    }

    // The master with the most details: the heap the expansion leaves, and the first paint.
    void MillionChildren() {
        TChain C(FPath, {{"masters", ""}, {"details", "master_id"}});
        const int M = static_cast<int>(FO.Shape.DetailCounts.size()) - 1;
        const int N = FO.Shape.DetailCounts[static_cast<std::size_t>(M)];
        TTreeNode* Node = C.Root()->Item(M);
        TCharCanvas Canvas(40, 30);
        C.Tree->PaintTo(Canvas, 0, 0);
        const std::int64_t Before = AllocatorInUse();
        ResetPeakHeap();
        const std::int64_t PeakBase = PeakHeap();
        Node->Expand(false);
        const std::int64_t Held = AllocatorInUse() - Before, Peak = PeakHeap() - PeakBase;
        FResults.push_back({"heap of expanding " + std::to_string(N) + " children",
                            Megabytes(Held) + " held, " + Megabytes(Peak) + " at the peak", "-", "-", "<= 200 MB",
                            Judge(std::max(Held, Peak) <= 200LL * 1024 * 1024)});
        const TTimedSide Paint{[&] {
                                   Node->Collapse(false);
                                   Node->Expand(false);
                               },
                               [&] { C.Tree->PaintTo(Canvas, 0, 0); }};
        const double P = TimeOne(Paint, std::min(FO.Repeat, 3));
        FResults.push_back({"first paint after expanding " + std::to_string(N) + " children", Duration(P), "-", "-",
                            "<= 5 ms", Judge(P <= 5e-3)});
    }

    // The server cases, on the throwaway server scripts/bench starts (RAMELO_TEST_PGHOST names
    // its socket folder).
    void ServerCases() {
#ifdef RAMELO_BENCH_SERVER
        const char* Folder = std::getenv("RAMELO_TEST_PGHOST");
        if (Folder && *Folder) return RunServerCases(Folder, FO.Server, FO.Repeat, FResults);
        std::fprintf(stderr, "ramelo_bench: no PostgreSQL server (RAMELO_TEST_PGHOST is not set): the server cases are skipped\n");
#else
        std::fprintf(stderr, "ramelo_bench: built without libpq: the server cases are skipped\n");
#endif
    }

    // Smoke runs are too small to judge.
    std::string Judge(bool Met) const { return FO.Smoke ? "-" : Met ? "yes" : "**no**"; }

    static std::string Counted(const TEngineCounts& C) {
        return std::to_string(C.Statements) + " statements, " + std::to_string(C.Rows) + " rows";
    }

    const TOptions& FO;
    std::string FPath;
    TBareDatabase FBare;
    std::vector<TResult> FResults;
};

}  // namespace

int main(int Argc, char** Argv) {
    TOptions O;
    for (int I = 1; I < Argc; ++I) {
        if (!std::strcmp(Argv[I], "--smoke")) {
            O.Smoke = true;
            O.Repeat = 1;
            O.Shape = TShape{4, 5, 3, {10, 100, 1000, 10000}};
            O.Selections = 100;
            O.Server = TServerShape{{10, 100}, 10};
        } else if (!std::strcmp(Argv[I], "--repeat") && I + 1 < Argc) {
            O.Repeat = std::max(1, std::atoi(Argv[++I]));
        } else if (!std::strcmp(Argv[I], "--scale") && I + 1 < Argc) {
            const int K = std::max(1, std::atoi(Argv[++I]));
            for (int& N : O.Shape.DetailCounts) N = std::max(N / K, 10);
            for (int& N : O.Server.ExpandCounts) N = std::max(N / K, 10);
            O.Shape.Customers = std::max(O.Shape.Customers / K, 2);
            O.Selections = std::max(O.Selections / K, 10);
        } else if (!std::strcmp(Argv[I], "--only") && I + 1 < Argc) {
            O.Only = Argv[++I];
        } else {
            std::fprintf(stderr, "usage: %s [--smoke] [--repeat N] [--scale K] [--only expand|walk|select|full|million|server]\n", Argv[0]);
            return 2;
        }
    }
    try {
        InstallEngineCounting();
        TSalesDatabase Db(O.Shape);
        TSuite(O, Db.Path()).Run();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "ramelo_bench: %s\n", E.what());
        return 1;
    }
    return 0;
}
