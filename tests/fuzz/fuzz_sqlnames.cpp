// Fuzzes the names and values that reach SQL through tables: a table name, an index field
// list and a value of any bytes either work on exactly what they name or fail with
// EDatabaseError; the file's schema and records stay as they were, and a value stored is read
// back unchanged.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vcldb/dbtables.h"

using namespace vcl;

namespace {

const char* const Schema =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
    "CREATE TABLE \"we\"\"ird; name\" (id INTEGER PRIMARY KEY, \"v;al\" TEXT);"
    "CREATE INDEX t_name ON t (name);"
    "INSERT INTO t VALUES (1, 'a', 1), (2, 'b', 2);"
    "INSERT INTO \"we\"\"ird; name\" VALUES (1, 'x');";

// The fuzzed database, made once in a folder of its own, and a connection of the checker's.
struct TFixture {
    std::string Path;
    sqlite3* Check = nullptr;
    TComponent Owner{nullptr};
    TFixture() {
        std::string Dir = (std::filesystem::temp_directory_path() / "fuzz-sqlnames-XXXXXX").string();
        if (!::mkdtemp(Dir.data())) std::abort();
        Path = Dir + "/fuzz.db";
        if (sqlite3_open(Path.c_str(), &Check) != SQLITE_OK) std::abort();
        if (sqlite3_exec(Check, Schema, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    std::string Text(const char* Sql) {
        sqlite3_stmt* S = nullptr;
        if (sqlite3_prepare_v2(Check, Sql, -1, &S, nullptr) != SQLITE_OK) std::abort();
        std::string R;
        if (sqlite3_step(S) == SQLITE_ROW && sqlite3_column_text(S, 0))
            R = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
        sqlite3_finalize(S);
        return R;
    }
    std::string Everything() {
        return Text("SELECT group_concat(sql, ';') FROM sqlite_schema") + "|" +
               Text("SELECT group_concat(id || name || qty, ',') FROM t") + "|" +
               Text("SELECT group_concat(\"v;al\") FROM \"we\"\"ird; name\"");
    }
};

TFixture& Fixture() {
    static TFixture* F = new TFixture;
    return *F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TFixture& F = Fixture();
    const std::string In(reinterpret_cast<const char*>(Data), Size);
    // name \0 index fields \0 value
    const std::size_t A = In.find('\0');
    const std::size_t B = A == std::string::npos ? A : In.find('\0', A + 1);
    const std::string Name = In.substr(0, A);
    const std::string Index = A == std::string::npos ? "" : In.substr(A + 1, B == std::string::npos ? B : B - A - 1);
    const std::string Value = B == std::string::npos ? "" : In.substr(B + 1);
    const std::string Before = F.Everything();

    auto* T = new TTable(&F.Owner);
    T->DatabaseName = F.Path;
    T->TableName = Name;
    try {
        if (!Index.empty()) T->IndexFieldNames = Index;
        T->Open();
        // Only a table of that very name opens (SQLite's names ignore ASCII case).
        if (!SameText(Name, "t") && !SameText(Name, "we\"ird; name")) std::abort();
        T->Locate(T->Fields[1]->FieldName(), Variant(Value), {});
        T->Locate(T->Fields[1]->FieldName(), Variant(Value), TLocateOptions{loPartialKey, loCaseInsensitive});
    } catch (const EDatabaseError&) {
    }
    delete T;
    if (F.Everything() != Before) std::abort();

    // A value of any bytes is stored and read back as it was, then removed again.
    auto* W = new TTable(&F.Owner);
    W->DatabaseName = F.Path;
    W->TableName = "t";
    W->Open();
    W->Insert();
    W->FieldByName("name")->SetAsString(Value);
    W->Post();
    if (W->FieldByName("name")->AsString() != Value) std::abort();
    W->Delete();
    delete W;
    if (F.Everything() != Before) std::abort();
    return 0;
}
