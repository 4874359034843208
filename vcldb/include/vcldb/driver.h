// The database driver interface that tables and queries talk to. A driver gives connections;
// a connection prepares statements (reused from its cache), runs them with bound values and
// describes tables. The SQLite driver is registered under the name "SQLITE", the PostgreSQL
// driver (when the library is built with libpq) under "POSTGRESQL".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vcl/variants.h"
#include "vcldb/dberrors.h"
#include "vcldb/valueref.h"

namespace vcl {

// The storage class of one value as the engine holds it.
enum TStorageClass : std::uint8_t { scNull, scInteger, scFloat, scText, scBlob };

struct TColumnInfo {
    AnsiString Name;
    AnsiString DeclaredType;  // as written in the table's definition, e.g. "VARCHAR(20)"
    bool NotNull = false;
    bool HasDefault = false;
    int PrimaryKeyPosition = 0;  // 1-based position within the primary key, 0 when not part of it
    bool RowIdAlias = false;     // the column is the table's row id under another name
    // The engine makes the column's values itself (a computed column, or one it numbers as an
    // identity), so that a copied record gets its own. SQLite lists no computed columns at all.
    bool Generated = false;
};

struct TIndexColumn {
    AnsiString Name;  // empty for an expression
    bool Descending = false;
};

struct TIndexInfo {
    AnsiString Name;  // empty for the primary key
    std::vector<TIndexColumn> Columns;
    bool Primary = false;
    bool Unique = false;
};

// Where a result column comes from: empty Table and Origin for an expression.
struct TResultColumn {
    AnsiString Name;
    AnsiString DeclaredType;
    AnsiString Table;
    AnsiString Origin;
};

// A prepared statement. Parameters are numbered from 1, result columns from 0. Step raises
// EDBEngineError with the engine's message and code when the engine fails.
class TDriverStatement {
public:
    virtual ~TDriverStatement();
    virtual const AnsiString& SQL() const = 0;
    // Back to the start, every parameter unbound (null).
    virtual void Reset() = 0;
    virtual int ParamCount() const = 0;
    // The number of the parameter written ":Name" (also "@Name", "$Name"), 0 if there is none.
    virtual int ParamIndex(const AnsiString& Name) const = 0;
    virtual void Bind(int Index, const Variant& Value) = 0;
    // True while a row is available; false once the statement is done.
    virtual bool Step() = 0;
    virtual int ColumnCount() const = 0;
    virtual TResultColumn Column(int Index) const = 0;
    virtual TStorageClass Storage(int Index) const = 0;
    // The value of a column of the current row: null, Int64, double, or string (text and blobs).
    virtual Variant Value(int Index) const = 0;
    // The same value as a cell, a text or blob appended to Texts (what a cursor decodes a
    // page of rows with, without a Variant per value).
    virtual TCell Cell(int Index, AnsiString& Texts) const;
    virtual std::int64_t Int64(int Index) const = 0;
};

class TDriverConnection;

// A statement leased from a connection's cache; it goes back to the cache, reset, when the
// handle is destroyed. The connection must outlive its handles.
class TStatementHandle {
public:
    TStatementHandle() = default;
    TStatementHandle(TDriverConnection* Owner, TDriverStatement* Stmt) : FOwner(Owner), FStmt(Stmt) {}
    TStatementHandle(TStatementHandle&& O) noexcept : FOwner(O.FOwner), FStmt(O.FStmt) { O.FStmt = nullptr; }
    TStatementHandle& operator=(TStatementHandle&& O) noexcept;
    TStatementHandle(const TStatementHandle&) = delete;
    TStatementHandle& operator=(const TStatementHandle&) = delete;
    ~TStatementHandle() { Release(); }

    TDriverStatement* operator->() const { return FStmt; }
    TDriverStatement& operator*() const { return *FStmt; }
    explicit operator bool() const { return FStmt != nullptr; }
    void Release();

private:
    TDriverConnection* FOwner = nullptr;
    TDriverStatement* FStmt = nullptr;
};

struct TConnectionOptions {
    AnsiString Path;  // a file for SQLite; a connection string or URI for a server
    // The database's other parameters as name and value; a server driver passes those its
    // client library knows on to it (host, port, user, service, sslmode, ...).
    std::vector<std::pair<AnsiString, AnsiString>> Params;
    // A file that cannot be written (permissions, a read-only folder or mount) opens read-only too.
    bool ReadOnly = false;
    int BusyTimeoutMs = 5000;  // how long a write waits for another connection's lock
    bool Create = false;       // make the database file when it does not exist
    // A journal mode to set (DELETE, TRUNCATE, PERSIST, MEMORY, WAL, OFF), which changes the
    // file for good; empty leaves the file's own. EDatabaseError for another name.
    AnsiString JournalMode;
};

class TDriverConnection {
public:
    virtual ~TDriverConnection();

    // A statement for SQL: a free one from the cache, or a newly prepared one. Raises
    // EDBEngineError when the engine cannot prepare it.
    virtual TStatementHandle Prepare(const AnsiString& SQL) = 0;
    // Prepares, binds Values to parameters 1..n and runs SQL to its end; the rows changed.
    int Execute(const AnsiString& SQL, const std::vector<Variant>& Values = {});
    // Runs a script of statements separated by semicolons, with no parameters (schema scripts).
    virtual void ExecuteScript(const AnsiString& SQL) = 0;

    virtual std::int64_t LastInsertId() const = 0;
    virtual int Changes() const = 0;  // rows changed by the last statement, not counting triggers
    virtual bool InTransaction() const = 0;
    virtual bool ReadOnly() const = 0;
    virtual const AnsiString& Path() const = 0;

    // The schema of a table; EDatabaseError when there is no such table.
    virtual std::vector<TColumnInfo> TableColumns(const AnsiString& Table) = 0;
    // The table's indexes, the primary key first (unnamed, also for a row id key), then the
    // others in the order they were created.
    virtual std::vector<TIndexInfo> TableIndexes(const AnsiString& Table) = 0;
    // The expression naming a record's row id in SELECT and WHERE, empty when the table has none.
    virtual AnsiString RowIdName(const AnsiString& Table) = 0;
    // The name as an SQL identifier: in double quotes, a quote inside doubled.
    virtual AnsiString QuoteName(const AnsiString& Name) const;
    // Whether the engine orders nulls after every value (ascending), rather than before them.
    virtual bool NullsSortLarge() const = 0;

    // The transaction the connection is in: an id unique in the process and never reused,
    // taken when first asked inside a transaction; 0 outside one (and the id is dropped).
    virtual std::uint64_t Transaction();
    // The transaction ended or is about to begin: the next one takes a new id even if nobody
    // asked for the id in between.
    virtual void TransactionEnded();
    // Whether the connection holds a transaction that the engine ended on its own, every
    // write in it rolled back, and that the application has not ended yet (Commit, Rollback).
    // Writes run through the datasets are refused meanwhile: they would run outside it.
    virtual bool TransactionLost() const;
    // Holds Transaction as lost, for Cause (the message, code and SQLSTATE of the error that
    // met the loss); a lost transaction held already stays the one held.
    virtual void NoteTransactionLost(std::uint64_t Transaction, const AnsiString& Cause, int Code,
                                     const AnsiString& State);
    virtual void ForgetLostTransaction();
    // The error that tells of the lost transaction held (while TransactionLost()).
    virtual ETransactionLost LostTransactionError() const;

protected:
    friend class TStatementHandle;
    virtual void Release(TDriverStatement* Stmt) = 0;

private:
    std::uint64_t FTransaction = 0;
    std::optional<ETransactionLost> FLost;
};

using TDriverFactory = std::unique_ptr<TDriverConnection> (*)(const TConnectionOptions& Options);
void RegisterDriver(const AnsiString& Name, TDriverFactory Factory);
// Opens a connection through the driver of that name (case-insensitive); EDatabaseError when
// there is no such driver, EDBEngineError when the engine cannot open the database.
std::unique_ptr<TDriverConnection> OpenConnection(const AnsiString& DriverName, const TConnectionOptions& Options);
// The driver a database path calls for: "POSTGRESQL" for a postgresql:// or postgres:// URI,
// "SQLITE" for anything else (a file).
AnsiString DriverOfPath(const AnsiString& Path);
// The path as it may be shown or logged: a URI's or connection string's password left out.
AnsiString PathWithoutPassword(const AnsiString& Path);

}  // namespace vcl
