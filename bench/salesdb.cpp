// Writes the benchmark database with plain SQLite, in one transaction.
#include "salesdb.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace bench {

namespace {

// Builds a throwaway SQLite file in a fresh temporary folder and removes the folder again on
// destruction. Every value is computed from row numbers, so the same TShape gives the same rows.
// The constructor creates the tables and opens a transaction, fills it through InsertRows and
// commits at the end. Check turns a failed result code into an exception; it lets DONE and ROW
// pass because InsertRows also hands it the result of sqlite3_step.
void Check(sqlite3* Db, int Rc) {
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(Db));
}

// Inserts Count rows through one prepared statement; Bind sets the parameters of row I.
template <class F>
void InsertRows(sqlite3* Db, const char* Sql, long long Count, F Bind) {
    sqlite3_stmt* S = nullptr;
    Check(Db, sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr));
    for (long long I = 0; I < Count; ++I) {
        Bind(S, I);
        Check(Db, sqlite3_step(S));
        // A statement must be reset before its parameters can be bound again. The reset keeps the
        // old bindings, so a parameter that Bind left out would repeat the previous row's value.
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
}

void BindText(sqlite3_stmt* S, int Index, const std::string& Text) {
    // TRANSIENT makes SQLite copy the text: callers pass temporaries that are gone before
    // sqlite3_step runs.
    sqlite3_bind_text(S, Index, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
}

}  // namespace

TSalesDatabase::TSalesDatabase(const TShape& Shape) {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ramelo-bench-XXXXXX").string();
    // mkdtemp replaces the six X in place, so Pattern holds the real folder name only after this
    // call.
    if (!::mkdtemp(Pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    FDir = Pattern;
    FPath = (std::filesystem::path(FDir) / "sales.db").string();
    sqlite3* Db = nullptr;
    Check(Db, sqlite3_open(FPath.c_str(), &Db));
    // The journal mode is set ahead of BEGIN because SQLite cannot switch to WAL inside a
    // transaction.
    Check(Db, sqlite3_exec(Db, R"(
PRAGMA journal_mode = WAL;
BEGIN;
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, placed TEXT, total REAL);
CREATE INDEX orders_by_customer ON orders (customer_id);
CREATE TABLE items (id INTEGER PRIMARY KEY, order_id INTEGER, product TEXT, qty INTEGER);
CREATE INDEX items_by_order ON items (order_id);
CREATE TABLE masters (id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE details (id INTEGER PRIMARY KEY, master_id INTEGER, name TEXT, amount REAL);
CREATE INDEX details_by_master ON details (master_id);
)", nullptr, nullptr, nullptr));
    const long long Orders = static_cast<long long>(Shape.Customers) * Shape.OrdersPerCustomer;
    InsertRows(Db, "INSERT INTO customers VALUES (?, ?, ?)", Shape.Customers, [](sqlite3_stmt* S, long long I) {
        sqlite3_bind_int64(S, 1, I + 1);
        BindText(S, 2, "Customer " + std::to_string(I + 1));
        BindText(S, 3, "City " + std::to_string(I % 37));
    });
    InsertRows(Db, "INSERT INTO orders VALUES (?, ?, ?, ?)", Orders, [&](sqlite3_stmt* S, long long I) {
        sqlite3_bind_int64(S, 1, I + 1);
        // Integer division groups the orders: with 5 per customer, I = 0 to 4 go to customer 1 and
        // I = 5 starts customer 2. The reference side in main.cpp computes parents by the same
        // rule, so the two must change together.
        sqlite3_bind_int64(S, 2, I / Shape.OrdersPerCustomer + 1);
        BindText(S, 3, "2026-" + std::to_string(I % 12 + 10).substr(0, 2) + "-" + std::to_string(I % 18 + 10));
        sqlite3_bind_double(S, 4, static_cast<double>(I % 1000) / 4);
    });
    InsertRows(Db, "INSERT INTO items VALUES (?, ?, ?, ?)", Orders * Shape.ItemsPerOrder, [&](sqlite3_stmt* S, long long I) {
        sqlite3_bind_int64(S, 1, I + 1);
        sqlite3_bind_int64(S, 2, I / Shape.ItemsPerOrder + 1);
        BindText(S, 3, "Product " + std::to_string(I % 501));
        sqlite3_bind_int64(S, 4, I % 7 + 1);
    });
    long long Next = 1;
    for (std::size_t M = 0; M < Shape.DetailCounts.size(); ++M) {
        InsertRows(Db, "INSERT INTO masters VALUES (?, ?)", 1, [&](sqlite3_stmt* S, long long) {
            sqlite3_bind_int64(S, 1, static_cast<long long>(M) + 1);
            BindText(S, 2, "Master of " + std::to_string(Shape.DetailCounts[M]));
        });
        InsertRows(Db, "INSERT INTO details VALUES (?, ?, ?, ?)", Shape.DetailCounts[M], [&](sqlite3_stmt* S, long long I) {
            sqlite3_bind_int64(S, 1, Next++);
            sqlite3_bind_int64(S, 2, static_cast<long long>(M) + 1);
            BindText(S, 3, "Detail " + std::to_string(I + 1));
            sqlite3_bind_double(S, 4, static_cast<double>(I % 997) / 8);
        });
    }
    Check(Db, sqlite3_exec(Db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr));
    sqlite3_close(Db);
}

TSalesDatabase::~TSalesDatabase() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
}

}  // namespace bench
