// The SQLite driver: one sqlite3 connection with a busy timeout, read-only when the file cannot
// be written, a cache of prepared statements reused after reset, and the schema read through
// the pragma functions.
#include "sqlite.h"

#include "statementcache.h"
#include "vcldb/cursor.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

namespace vcl::sqlite {

namespace {

class TConnection;

[[noreturn]] void EngineError(sqlite3* Db, const AnsiString& Context = {}) {
    AnsiString Msg = Db ? sqlite3_errmsg(Db) : "out of memory";
    if (!Context.empty()) Msg += " (" + Context + ")";
    throw EDBEngineError(Msg, Db ? sqlite3_extended_errcode(Db) : SQLITE_NOMEM);
}

// Where in SQL the engine found the error it just reported, as 'at "..."'; empty when it does
// not say, or when its message quotes the place already.
AnsiString FailingPart(sqlite3* Db, const AnsiString& SQL) {
    const int Offset = sqlite3_error_offset(Db);
    if (Offset < 0 || static_cast<std::size_t>(Offset) >= SQL.size()) return {};
    if (AnsiString(sqlite3_errmsg(Db)).find("near \"") != AnsiString::npos) return {};
    // The rest of its line, at most 32 characters of it.
    const AnsiString Line = SQL.substr(static_cast<std::size_t>(Offset), SQL.find_first_of("\r\n", Offset) - Offset);
    const AnsiString Part = Trim(Line.substr(0, 32));
    return "at \"" + Part + (Line.size() > 32 ? "...\"" : "\"");
}

class TStatement final : public TDriverStatement {
public:
    TStatement(sqlite3* Db, sqlite3_stmt* Stmt, AnsiString Text)
        : FDb(Db), FStmt(Stmt), FSQL(std::move(Text)), FReadOnly(sqlite3_stmt_readonly(Stmt) != 0) {}
    ~TStatement() override { sqlite3_finalize(FStmt); }

    const AnsiString& SQL() const override { return FSQL; }
    void Reset() override {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    int ParamCount() const override { return sqlite3_bind_parameter_count(FStmt); }
    int ParamIndex(const AnsiString& Name) const override {
        for (const char* Prefix : {":", "@", "$"})
            if (int I = sqlite3_bind_parameter_index(FStmt, (Prefix + Name).c_str())) return I;
        // Names are matched case-insensitively, as the parameter lists hold them.
        for (int I = 1; I <= ParamCount(); ++I) {
            const char* N = sqlite3_bind_parameter_name(FStmt, I);
            if (N && SameText(N + 1, Name)) return I;
        }
        return 0;
    }
    void Bind(int Index, const Variant& V) override {
        int Rc = SQLITE_OK;
        switch (V.VarType()) {
            case varEmpty:
            case varNull: Rc = sqlite3_bind_null(FStmt, Index); break;
            case varBoolean: Rc = sqlite3_bind_int64(FStmt, Index, V.AsBoolean() ? 1 : 0); break;
            case varInteger:
            case varInt64: Rc = sqlite3_bind_int64(FStmt, Index, V.AsInt64()); break;
            case varDouble: Rc = sqlite3_bind_double(FStmt, Index, V.AsDouble()); break;
            case varString:
            case varDate: {
                const AnsiString S = V.AsString();
                Rc = sqlite3_bind_text64(FStmt, Index, S.data(), S.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case varArray: throw EDatabaseError("An array cannot be bound to a parameter");
        }
        if (Rc != SQLITE_OK) EngineError(FDb);
    }
    bool Step() override {
        if (!FReadOnly) NoteWrite();
        const int Rc = sqlite3_step(FStmt);
        if (Rc == SQLITE_ROW) return true;
        if (Rc == SQLITE_DONE) return false;
        // Take the message before the reset, which keeps the error but may lose its text.
        const AnsiString Msg = sqlite3_errmsg(FDb);
        const int Code = sqlite3_extended_errcode(FDb);
        sqlite3_reset(FStmt);
        throw EDBEngineError(Msg, Code);
    }
    int ColumnCount() const override { return sqlite3_column_count(FStmt); }
    TResultColumn Column(int I) const override {
        auto Str = [](const char* S) { return S ? AnsiString(S) : AnsiString(); };
        return {Str(sqlite3_column_name(FStmt, I)), Str(sqlite3_column_decltype(FStmt, I)),
                Str(sqlite3_column_table_name(FStmt, I)), Str(sqlite3_column_origin_name(FStmt, I))};
    }
    TStorageClass Storage(int I) const override {
        switch (sqlite3_column_type(FStmt, I)) {
            case SQLITE_INTEGER: return scInteger;
            case SQLITE_FLOAT: return scFloat;
            case SQLITE_TEXT: return scText;
            case SQLITE_BLOB: return scBlob;
            default: return scNull;
        }
    }
    Variant Value(int I) const override {
        switch (sqlite3_column_type(FStmt, I)) {
            case SQLITE_INTEGER: return Variant(static_cast<std::int64_t>(sqlite3_column_int64(FStmt, I)));
            case SQLITE_FLOAT: return Variant(sqlite3_column_double(FStmt, I));
            case SQLITE_TEXT: {
                const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, I));
                return Variant(AnsiString(P, static_cast<std::size_t>(sqlite3_column_bytes(FStmt, I))));
            }
            case SQLITE_BLOB: {
                const auto* P = static_cast<const char*>(sqlite3_column_blob(FStmt, I));
                const auto N = static_cast<std::size_t>(sqlite3_column_bytes(FStmt, I));
                return Variant(P ? AnsiString(P, N) : AnsiString());
            }
            default: return Variant::Null();
        }
    }
    // The column's value is taken once and read with the sqlite3_value_* calls, which skip the
    // statement's checks and locking that each sqlite3_column_* call repeats. Unprotected as
    // it is, it is safe here: the connection is opened without a mutex (SQLITE_OPEN_NOMUTEX)
    // and used by one thread, and the value is read before the statement moves.
    TCell Cell(int I, AnsiString& Texts) const override {
        sqlite3_value* V = sqlite3_column_value(FStmt, I);
        TCell C;
        switch (sqlite3_value_type(V)) {
            case SQLITE_INTEGER:
                C.Type = varInt64;
                C.Int = sqlite3_value_int64(V);
                break;
            case SQLITE_FLOAT:
                C.Type = varDouble;
                C.Float = sqlite3_value_double(V);
                break;
            case SQLITE_TEXT: {
                const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
                return TextCell(Texts, P, static_cast<std::size_t>(sqlite3_value_bytes(V)));
            }
            case SQLITE_BLOB: {
                const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
                return TextCell(Texts, P, P ? static_cast<std::size_t>(sqlite3_value_bytes(V)) : 0);
            }
            default: break;
        }
        return C;
    }
    std::int64_t Int64(int I) const override { return sqlite3_column_int64(FStmt, I); }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt;
    AnsiString FSQL;
    bool FReadOnly;  // the statement cannot change the database
};

class TConnection final : public TDriverConnection {
public:
    TConnection(sqlite3* Db, const TConnectionOptions& Options, bool ReadOnly)
        : FDb(Db), FPath(Options.Path), FReadOnly(ReadOnly) {}
    ~TConnection() override {
        FIdle.Clear();
        sqlite3_close_v2(FDb);
    }

    TStatementHandle Prepare(const AnsiString& SQL) override {
        if (TStatement* S = FIdle.Take(SQL)) return TStatementHandle(this, S);
        sqlite3_stmt* Stmt = nullptr;
        if (sqlite3_prepare_v3(FDb, SQL.c_str(), static_cast<int>(SQL.size()), SQLITE_PREPARE_PERSISTENT, &Stmt,
                               nullptr) != SQLITE_OK)
            EngineError(FDb, FailingPart(FDb, SQL));
        if (!Stmt) DatabaseError("Empty SQL statement");
        return TStatementHandle(this, new TStatement(FDb, Stmt, SQL));
    }

    void ExecuteScript(const AnsiString& SQL) override {
        NoteWrite();
        char* Err = nullptr;
        if (sqlite3_exec(FDb, SQL.c_str(), nullptr, nullptr, &Err) != SQLITE_OK) {
            const AnsiString Msg = Err ? Err : sqlite3_errmsg(FDb);
            sqlite3_free(Err);
            throw EDBEngineError(Msg, sqlite3_extended_errcode(FDb));
        }
    }

    std::int64_t LastInsertId() const override { return sqlite3_last_insert_rowid(FDb); }
    int Changes() const override { return sqlite3_changes(FDb); }
    bool InTransaction() const override { return sqlite3_get_autocommit(FDb) == 0; }
    bool ReadOnly() const override { return FReadOnly; }
    const AnsiString& Path() const override { return FPath; }

    std::vector<TColumnInfo> TableColumns(const AnsiString& Table) override {
        std::vector<TColumnInfo> R;
        {
            TStatementHandle S =
                Prepare("SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info(?1)");
            S->Bind(1, Variant(Table));
            while (S->Step()) {
                TColumnInfo C;
                C.Name = S->Value(0).AsString();
                C.DeclaredType = S->Value(1).AsString();
                C.NotNull = S->Int64(2) != 0;
                C.HasDefault = S->Int64(3) != 0;
                C.PrimaryKeyPosition = static_cast<int>(S->Int64(4));
                R.push_back(std::move(C));
            }
        }
        if (R.empty()) DatabaseError("Table '" + Table + "' does not exist");
        // A key of one column declared INTEGER is the row id under its name unless the engine
        // gave the key an index of its own: "INTEGER PRIMARY KEY DESC" as a column's constraint
        // is a separate unique column (while PRIMARY KEY (id DESC) for the table is the row id),
        // and a table without rowid keeps its records in its key's index.
        const auto Key = std::find_if(R.begin(), R.end(), [](const TColumnInfo& C) { return C.PrimaryKeyPosition > 0; });
        const auto Keys = std::count_if(R.begin(), R.end(), [](const TColumnInfo& C) { return C.PrimaryKeyPosition > 0; });
        if (Keys == 1 && SameText(Key->DeclaredType, "INTEGER") && !RowIdName(Table).empty()) {
            TStatementHandle S = Prepare("SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk'");
            S->Bind(1, Variant(Table));
            Key->RowIdAlias = !S->Step();
        }
        return R;
    }

    std::vector<TIndexInfo> TableIndexes(const AnsiString& Table) override {
        std::vector<TIndexInfo> R;
        std::vector<std::pair<AnsiString, TIndexInfo>> Found;
        {
            TStatementHandle S = Prepare(
                "SELECT il.name, il.\"unique\", il.origin FROM pragma_index_list(?1) AS il "
                "LEFT JOIN sqlite_schema AS s ON s.type = 'index' AND s.name = il.name ORDER BY s.rowid, il.seq");
            S->Bind(1, Variant(Table));
            while (S->Step()) {
                TIndexInfo I;
                const AnsiString Name = S->Value(0).AsString();
                I.Unique = S->Int64(1) != 0;
                I.Primary = S->Value(2).AsString() == "pk";
                I.Name = I.Primary ? AnsiString() : Name;
                Found.emplace_back(Name, std::move(I));
            }
        }
        for (auto& [Name, I] : Found) {
            TStatementHandle S = Prepare("SELECT name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
            S->Bind(1, Variant(Name));
            while (S->Step()) {
                const Variant N = S->Value(0);
                I.Columns.push_back({N.IsNull() ? AnsiString() : N.AsString(), S->Int64(1) != 0});
            }
        }
        // A row id key has no index of its own: it is the table's primary key all the same.
        bool HavePrimary = std::any_of(Found.begin(), Found.end(), [](const auto& P) { return P.second.Primary; });
        if (!HavePrimary) {
            for (const TColumnInfo& C : TableColumns(Table))
                if (C.RowIdAlias) {
                    TIndexInfo I;
                    I.Primary = I.Unique = true;
                    I.Columns.push_back({C.Name, false});
                    R.push_back(std::move(I));
                }
        }
        std::stable_partition(Found.begin(), Found.end(), [](const auto& P) { return P.second.Primary; });
        for (auto& P : Found) R.push_back(std::move(P.second));
        return R;
    }

    AnsiString RowIdName(const AnsiString& Table) override {
        auto It = FRowIds.find(Table);
        if (It != FRowIds.end()) return It->second;
        AnsiString Name;
        // A view answers "rowid" with null for every row: it has none to keep records apart.
        bool View = false;
        {
            TStatementHandle S =
                Prepare("SELECT 1 FROM pragma_table_list WHERE name = ?1 COLLATE NOCASE AND type = 'view'");
            S->Bind(1, Variant(Table));
            View = S->Step();
        }
        for (const char* Candidate : {"rowid", "_rowid_", "oid"}) {
            if (View) break;
            bool Shadowed = false;
            {
                TStatementHandle S = Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
                S->Bind(1, Variant(Table));
                S->Bind(2, Variant(Candidate));
                Shadowed = S->Step();
            }
            if (Shadowed) continue;
            sqlite3_stmt* Stmt = nullptr;
            const AnsiString Probe = AnsiString("SELECT ") + Candidate + " FROM " + QuoteName(Table);
            const int Rc = sqlite3_prepare_v2(FDb, Probe.c_str(), -1, &Stmt, nullptr);
            sqlite3_finalize(Stmt);
            if (Rc == SQLITE_OK) Name = Candidate;
            break;
        }
        FRowIds[Table] = Name;
        return Name;
    }

    bool NullsSortLarge() const override { return false; }

protected:
    void Release(TDriverStatement* Stmt) override {
        auto* S = static_cast<TStatement*>(Stmt);
        S->Reset();
        if (!FIdle.Keep(S)) delete S;
    }

private:
    sqlite3* FDb;
    AnsiString FPath;
    bool FReadOnly;
    detail::TStatementCache<TStatement> FIdle;
    std::unordered_map<AnsiString, AnsiString> FRowIds;
};

}  // namespace

namespace {

// Whether the program may write the existing file at Path and make the journal beside it.
// A file that nobody may write counts as read-only whoever runs the program; access() answers
// for this user and for a read-only mount.
bool Writable(const AnsiString& Path) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) return true;  // not there (yet): opening tells
    if ((St.st_mode & 0222) == 0 || ::access(Path.c_str(), W_OK) != 0) return false;
    const auto Slash = Path.rfind('/');
    const AnsiString Folder = Slash == AnsiString::npos ? AnsiString(".") : Path.substr(0, Slash == 0 ? 1 : Slash);
    return ::access(Folder.c_str(), W_OK) == 0;
}

// The journal mode asked for, checked against the modes the engine knows: it goes into a pragma.
AnsiString JournalMode(const AnsiString& Asked) {
    if (Asked.empty()) return {};
    for (const char* Mode : {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"})
        if (SameText(Asked, Mode)) return Mode;
    DatabaseError("Unknown journal mode '" + Asked + "'");
}

sqlite3* OpenFile(const AnsiString& Path, int Flags) {
    sqlite3* Db = nullptr;
    if (sqlite3_open_v2(Path.c_str(), &Db, Flags | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) return Db;
    const AnsiString Msg = Db ? sqlite3_errmsg(Db) : "out of memory";
    const int Code = Db ? sqlite3_extended_errcode(Db) : SQLITE_NOMEM;
    sqlite3_close_v2(Db);
    throw EDBEngineError(Msg + " (" + Path + ")", Code);
}

}  // namespace

std::unique_ptr<TDriverConnection> Open(const TConnectionOptions& Options) {
    const AnsiString Journal = JournalMode(Options.JournalMode);
    const bool CanWrite = Writable(Options.Path);
    bool ReadOnly = Options.ReadOnly || !CanWrite;
    // Asked to only read a file it may write, the connection opens it for writing and refuses
    // every write itself (query_only): a connection opened read-only on a WAL file leaves its
    // -wal and -shm behind, while one that may write removes them as the last to close.
    const bool QueryOnly = Options.ReadOnly && CanWrite && !Options.Create;
    int Flags = ReadOnly && !QueryOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (Options.Create && !ReadOnly) Flags |= SQLITE_OPEN_CREATE;
    sqlite3* Db = nullptr;
    try {
        Db = OpenFile(Options.Path, Flags);
    } catch (const EDBEngineError& E) {
        // A file that exists but cannot be opened for writing is still there to be read.
        const int Primary = E.ErrorCode & 0xff;
        struct stat St {};
        const bool ForWriting = Primary == SQLITE_READONLY || Primary == SQLITE_CANTOPEN;
        if ((ReadOnly && !QueryOnly) || !ForWriting || ::stat(Options.Path.c_str(), &St) != 0) throw;
        ReadOnly = true;
        Db = OpenFile(Options.Path, SQLITE_OPEN_READONLY);
    }
    // The engine itself falls back to reading a file it may not write.
    if (sqlite3_db_readonly(Db, "main") == 1) ReadOnly = true;
    sqlite3_extended_result_codes(Db, 1);
    // Double quotes name identifiers only: otherwise a column renamed or dropped elsewhere
    // would read as the text of its old name in every record instead of failing.
    sqlite3_db_config(Db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(Db, Options.BusyTimeoutMs);
    auto Conn = std::make_unique<TConnection>(Db, Options, ReadOnly);
    if (QueryOnly) Conn->Execute("PRAGMA query_only = ON");
    Conn->Execute("PRAGMA foreign_keys = ON");
    // The journal mode is part of the file: it stays as the file has it unless asked for.
    if (!Journal.empty() && !ReadOnly) Conn->Execute("PRAGMA journal_mode = " + Journal);
    return Conn;
}

}  // namespace vcl::sqlite
