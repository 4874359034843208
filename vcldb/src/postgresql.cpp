// The PostgreSQL driver: one libpq connection, statements prepared on the server once per SQL
// text and kept in a cache, every value bound, the schema read from the system catalogue, and
// every server error raised as EDBEngineError with its SQLSTATE.
#include "postgresql.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "statementcache.h"
#include "vcldb/cursor.h"

namespace vcl::postgresql {

namespace {

// Type identifiers from the server's catalogue; they are fixed for the built-in types.
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26, TextOid = 25, Float4Oid = 700,
              Float8Oid = 701, DateOid = 1082, TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700;

// The table (or view) named by parameter $1, as the search path finds it.
const char* const TableOid =
    "(SELECT t.oid FROM pg_class t WHERE t.relname = $1 AND t.relkind IN ('r', 'p', 'v', 'm', 'f') "
    "AND pg_table_is_visible(t.oid))";

// The SQLSTATE of a lost connection.
const char* const ConnectionLost = "08006";

// A byte with the high bit set counts as a letter, so every byte of a multi-byte UTF-8 character
// stays inside its word. The cast is needed because isalpha is undefined for negative values other
// than EOF.
bool IdentStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_' || (C & 0x80); }
bool IdentChar(char C) { return IdentStart(C) || std::isdigit(static_cast<unsigned char>(C)) || C == '$'; }

// A null pointer gives an empty string. libpq ends its messages with a newline and may add further
// lines, so "a\nb\n" comes out as "a".
AnsiString FirstLine(const char* Text) {
    AnsiString S = Text ? Text : "";
    const auto End = S.find('\n');
    return End == AnsiString::npos ? S : S.substr(0, End);
}

// Where a connection goes, for messages: the host or socket folder and the port, never the
// connection string (which may hold a password).
AnsiString Where(PGconn* Conn) {
    // Conn may be null, and libpq may give an empty host or port; the usual local host and port
    // 5432 then stand in. A host that begins with "/" is a Unix socket folder, not a machine name.
    const char* Host = Conn ? PQhost(Conn) : nullptr;
    const char* Port = Conn ? PQport(Conn) : nullptr;
    AnsiString Shown = Host && *Host ? Host : "localhost";
    if (Shown.starts_with("/")) Shown = "socket folder " + Shown;
    return Shown + ", port " + (Port && *Port ? Port : "5432");
}

}  // namespace

AnsiString TranslateParams(const AnsiString& SQL, std::vector<AnsiString>& Names) {
    Names.clear();
    AnsiString R;
    R.reserve(SQL.size() + 8);
    const std::size_t N = SQL.size();
    // Names only grows, so its size is the highest parameter number met so far. A first "?3" makes
    // it three entries long, all empty.
    auto Number = [&](std::size_t Index) {
        if (Names.size() < Index) Names.resize(Index);
        R += '$' + std::to_string(Index);
    };
    std::size_t I = 0;
    while (I < N) {
        const char C = SQL[I];
        if (C == '\'') {
            // An E'...' literal takes backslash escapes; '' is a quote in either kind.
            const bool Escapes = I > 0 && (SQL[I - 1] == 'E' || SQL[I - 1] == 'e') && (I < 2 || !IdentChar(SQL[I - 2]));
            std::size_t J = I + 1;
            while (J < N && SQL[J] != '\'') J += Escapes && SQL[J] == '\\' ? 2 : 1;
            // The inner loop can stop at N or step past it after a backslash, so the end is
            // clamped. An unterminated literal is copied to the end of the text and left for the
            // server to report.
            J = std::min(J + 1, N);
            R.append(SQL, I, J - I);
            I = J;
        } else if (C == '"') {
            // A doubled quote inside a name needs no case of its own: "a""b" is copied as two
            // quoted runs next to each other, which gives the same text.
            const auto End = SQL.find('"', I + 1);
            const std::size_t J = End == AnsiString::npos ? N : End + 1;
            R.append(SQL, I, J - I);
            I = J;
        } else if (C == '-' && I + 1 < N && SQL[I + 1] == '-') {
            // The newline itself is not part of the copied run; the last branch copies it on the
            // next turn.
            const auto End = SQL.find('\n', I);
            const std::size_t J = End == AnsiString::npos ? N : End;
            R.append(SQL, I, J - I);
            I = J;
        } else if (C == '/' && I + 1 < N && SQL[I + 1] == '*') {
            // Block comments nest.
            std::size_t J = I + 2;
            for (int Depth = 1; J < N && Depth > 0;) {
                if (SQL.compare(J, 2, "/*") == 0) ++Depth, J += 2;
                else if (SQL.compare(J, 2, "*/") == 0) --Depth, J += 2;
                else ++J;
            }
            J = std::min(J, N);
            R.append(SQL, I, J - I);
            I = J;
        } else if (C == '$' && I + 1 < N && std::isdigit(static_cast<unsigned char>(SQL[I + 1]))) {
            // The server's own marker, kept as it is.
            std::size_t J = I + 1;
            while (J < N && std::isdigit(static_cast<unsigned char>(SQL[J]))) ++J;
            // Names grows to cover the number, so that a later bare "?" cannot reuse it: "$2 ...
            // ?" becomes "$2 ... $3".
            const auto Index = static_cast<std::size_t>(std::strtoul(SQL.c_str() + I + 1, nullptr, 10));
            if (Names.size() < Index) Names.resize(Index);
            R.append(SQL, I, J - I);
            I = J;
        } else if (C == '$' && (I == 0 || !IdentChar(SQL[I - 1]))) {
            // A dollar-quoted literal: $$...$$ or $tag$...$tag$.
            std::size_t J = I + 1;
            while (J < N && IdentChar(SQL[J]) && SQL[J] != '$') ++J;
            // A tag is either empty or begins with a letter or underscore. IdentChar accepts "$",
            // which is why the scan above has to stop at it explicitly. If no second "$" follows,
            // only the single character is copied and scanning goes on right after it.
            if (J < N && SQL[J] == '$' && (J == I + 1 || IdentStart(SQL[I + 1]))) {
                // The tag keeps both of its dollar signs, so $q$ is closed only by the next $q$,
                // and a $$ in between is plain content.
                const AnsiString Tag = SQL.substr(I, J - I + 1);
                const auto End = SQL.find(Tag, J + 1);
                const std::size_t K = End == AnsiString::npos ? N : End + Tag.size();
                R.append(SQL, I, K - I);
                I = K;
            } else {
                R += C;
                ++I;
            }
        } else if (C == '?') {
            // With digits after it the marker keeps its own number, so "?3 ?" becomes "$3 $4".
            std::size_t J = I + 1;
            while (J < N && std::isdigit(static_cast<unsigned char>(SQL[J]))) ++J;
            // A bare "?" takes the number after the largest one so far, as in SQLite.
            Number(J > I + 1 ? static_cast<std::size_t>(std::strtoul(SQL.c_str() + I + 1, nullptr, 10)) : Names.size() + 1);
            I = J;
        } else if (C == ':' && I + 1 < N && IdentStart(SQL[I + 1]) && (I == 0 || SQL[I - 1] != ':')) {
            // Neither colon of a cast such as x::int gets here: the first is followed by another
            // colon, the second is preceded by one. Both are copied as ordinary characters.
            std::size_t J = I + 1;
            while (J < N && IdentChar(SQL[J]) && SQL[J] != '$') ++J;
            const AnsiString Name = SQL.substr(I + 1, J - I - 1);
            // Name has at least one character, so the empty entries of numbered and anonymous
            // parameters never match it.
            auto It = std::find_if(Names.begin(), Names.end(), [&](const AnsiString& X) { return SameText(X, Name); });
            if (It != Names.end()) {
                R += '$' + std::to_string(It - Names.begin() + 1);
            } else {
                Number(Names.size() + 1);
                Names.back() = Name;
            }
            I = J;
        } else if (IdentStart(C)) {
            // A whole word (names may hold "$"), so that a marker never starts inside one.
            std::size_t J = I + 1;
            while (J < N && IdentChar(SQL[J])) ++J;
            // The prefix of an E'...' literal is also copied here, as a word of its own; the quote
            // branch then looks back at it to decide whether backslashes escape.
            R.append(SQL, I, J - I);
            I = J;
        } else {
            R += C;
            ++I;
        }
    }
    return R;
}

namespace {

// The two classes need each other: a statement runs on its connection's handle, and the connection
// makes, caches and deletes statements.
class TConnection;

AnsiString LostMessage(PGconn* Conn) { return "The connection to the database server (" + Where(Conn) + ") was lost"; }

// The cause of a failed result: the server's message (with its detail) and SQLSTATE, or a
// lost connection.
EDBEngineError ResultError(PGconn* Conn, const PGresult* Res) {
    const char* State = Res ? PQresultErrorField(Res, PG_DIAG_SQLSTATE) : nullptr;
    const char* Primary = Res ? PQresultErrorField(Res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (PQstatus(Conn) == CONNECTION_BAD) {
        AnsiString Msg = LostMessage(Conn);
        if (Primary) Msg += AnsiString(": ") + Primary;
        return EDBEngineError(Msg, 0, State ? State : ConnectionLost);
    }
    if (!Primary) return EDBEngineError(FirstLine(PQerrorMessage(Conn)), 0, State ? State : "");
    AnsiString Msg = Primary;
    if (const char* Detail = PQresultErrorField(Res, PG_DIAG_MESSAGE_DETAIL)) Msg += AnsiString(" (") + Detail + ")";
    return EDBEngineError(Msg, 0, State ? State : "");
}

// A result owned until the next one replaces it.
struct TResult {
    // Null means no result, which PQclear accepts. The move members rule out copies, so a result
    // is cleared once. Move assignment swaps, so in "FResult = TResult()" the old result goes to
    // the temporary and is freed at the end of that statement.
    PGresult* Res = nullptr;
    TResult() = default;
    explicit TResult(PGresult* R) : Res(R) {}
    TResult(TResult&& O) noexcept : Res(O.Res) { O.Res = nullptr; }
    TResult& operator=(TResult&& O) noexcept {
        std::swap(Res, O.Res);
        return *this;
    }
    ~TResult() { PQclear(Res); }
};

// One result column as the server describes it. Table is 0 for a column that is computed rather
// than read from a table, TableColumn counts from 1, and a Modifier of -1 means the type has none.
struct TColumnDesc {
    AnsiString Name;
    Oid Type = 0;
    int Modifier = -1;
    Oid Table = 0;
    int TableColumn = 0;
};

// The first Step runs the statement and fetches the whole result into client memory; later calls
// only move FRow through it. Values are bound before that first Step, and Reset is needed before
// the statement can run again.
class TStatement final : public TDriverStatement {
public:
    TStatement(TConnection& Conn, AnsiString Text);

    const AnsiString& SQL() const override { return FSQL; }
    // The statement stays prepared on the server, with its parameter types and columns. The values
    // do go, so a parameter not bound before the next run is sent as null.
    void Reset() override {
        FResult = TResult();
        FRow = -1;
        FDone = false;
        std::fill(FValues.begin(), FValues.end(), std::nullopt);
    }
    int ParamCount() const override { return static_cast<int>(FNames.size()); }
    // Numbers start at 1, and 0 means that there is no such name. Empty entries are skipped, so
    // asking for an empty name does not find an anonymous parameter.
    int ParamIndex(const AnsiString& Name) const override {
        for (std::size_t I = 0; I < FNames.size(); ++I)
            if (!FNames[I].empty() && SameText(FNames[I], Name)) return static_cast<int>(I) + 1;
        return 0;
    }
    void Bind(int Index, const Variant& V) override;
    bool Step() override;
    int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
    TResultColumn Column(int Index) const override;
    // Before the first row everything counts as null. Booleans are classed as integers and dates
    // as text here, although Value returns them as a boolean and a date.
    TStorageClass Storage(int I) const override {
        if (Null(I)) return scNull;
        switch (FColumns[static_cast<std::size_t>(I)].Type) {
            case BoolOid:
            case Int2Oid:
            case Int4Oid:
            case Int8Oid:
            case OidOid: return scInteger;
            case Float4Oid:
            case Float8Oid:
            case NumericOid: return scFloat;
            case ByteaOid: return scBlob;
            default: return scText;
        }
    }
    Variant Value(int Index) const override;
    TCell Cell(int Index, AnsiString& Texts) const override;
    // Results arrive as text, where a boolean is "t" or "f" and would read as 0, hence its own
    // case. Other types give their leading whole number, so "12.7" reads as 12.
    std::int64_t Int64(int I) const override {
        if (Null(I)) return 0;
        const char* S = Text(I);
        if (FColumns[static_cast<std::size_t>(I)].Type == BoolOid) return *S == 't' ? 1 : 0;
        return std::strtoll(S, nullptr, 10);
    }

    // Prepares the text on the server: when made, and again after a reconnection, keeping the
    // values bound.
    void PrepareOnServer();
    // Drops the statement on the server; one left there (in a failed transaction) goes with
    // the connection.
    void Deallocate();

private:
    // Null holds before the first row, and after the last one too, because libpq answers null for
    // a row number outside the result. The reading methods test it before they call Text.
    bool Null(int I) const { return !FResult.Res || FRow < 0 || PQgetisnull(FResult.Res, FRow, I); }
    // The pointer belongs to FResult and is valid until the result is replaced or reset.
    const char* Text(int I) const { return PQgetvalue(FResult.Res, FRow, I); }

    TConnection& FConn;
    AnsiString FSQL;
    std::string FName;  // of the prepared statement on the server
    AnsiString FTranslated;  // the text the server prepares
    long FGeneration = -1;  // of the server connection it was prepared on
    std::vector<AnsiString> FNames;
    std::vector<Oid> FParamTypes;
    std::vector<TColumnDesc> FColumns;
    // One slot for each parameter, in the text or bytes that will be sent; an empty slot is an SQL
    // null. Step hands libpq pointers into these strings.
    std::vector<std::optional<std::string>> FValues;
    TResult FResult;
    // -1 before the first row, then the current row from 0, and the number of rows once they are
    // used up.
    int FRow = -1;
    // Set once the statement has run, so that Step moves on instead of running it again; Reset
    // clears it.
    bool FDone = false;
    bool FReads = false;  // a SELECT: running it writes nothing
};

class TConnection final : public TDriverConnection {
public:
    TConnection(PGconn* Conn, const TConnectionOptions& Options)
        : FConn(Conn), FPath(Options.Path), FReadOnly(Options.ReadOnly), FBusyTimeoutMs(Options.BusyTimeoutMs) {}
    ~TConnection() override {
        // The idle statements go while their server connection is still open. Left to the member
        // destructors, they would go only after PQfinish.
        FIdle.Clear();
        PQfinish(FConn);
    }

    PGconn* Handle() { return FConn; }
    long Generation() const { return FGeneration; }
    // Numbers are not reused, even after a reconnection, so a statement that could not be dropped
    // on the server does not clash with a new one.
    std::string NewStatementName() { return "vcldb_" + std::to_string(++FStatements); }

    // The connection, opened again if the server dropped it (the statement that met the loss
    // reported it). Prepared statements are made again as they are next run. A transaction
    // lost with the old connection stays held lost: the new one is not in it.
    void Ensure() {
        if (PQstatus(FConn) == CONNECTION_OK) return;
        Lost(LostMessage(FConn), ConnectionLost);  // in case no result told (a DEALLOCATE met it)
        PQreset(FConn);
        if (PQstatus(FConn) != CONNECTION_OK)
            throw EDBEngineError("Cannot connect to the database server (" + Where(FConn) + "): " +
                                     FirstLine(PQerrorMessage(FConn)),
                                 0, ConnectionLost);
        ++FGeneration;
        Configure();
    }

    // A result that must have succeeded; EDBEngineError otherwise.
    TResult Check(PGresult* Res) {
        TResult R(Res);
        const ExecStatusType S = PQresultStatus(Res);
        if (!Res || (S != PGRES_COMMAND_OK && S != PGRES_TUPLES_OK && S != PGRES_EMPTY_QUERY)) Fail(Res);
        Track();
        if (S == PGRES_EMPTY_QUERY) DatabaseError("Empty SQL statement");
        return R;
    }

    // Raises the error of a failed result; a connection lost with it is tracked first, and
    // one lost inside a transaction raises ETransactionLost, whatever statement met it.
    [[noreturn]] void Fail(const PGresult* Res) {
        const EDBEngineError E = ResultError(FConn, Res);
        if (PQstatus(FConn) != CONNECTION_BAD) {
            Track();
            throw E;
        }
        const bool InTransaction = FOpen != 0;
        Lost(E.Message, E.SQLState);
        if (InTransaction) throw LostTransactionError();
        throw E;
    }

    // After each result: the transaction the connection is in now.
    void Track() { FOpen = Transaction(); }

    // The connection is gone, and with it the transaction it was in, if any: that is held lost
    // before any statement can reconnect, so that the application learns of it whatever it
    // runs next, and no write goes on outside the transaction unnoticed.
    void Lost(const AnsiString& Cause, const AnsiString& State) {
        if (FOpen) NoteTransactionLost(FOpen, Cause, 0, State);
        FOpen = 0;
        TransactionEnded();
    }

    // Session settings: the busy timeout waits for locks, a read-only database takes no writes.
    void Configure() {
        // The setting is text with a unit: 2500 becomes "2500ms". A negative timeout counts as 0.
        const std::string Timeout = std::to_string(std::max(FBusyTimeoutMs, 0)) + "ms";
        const char* Values[] = {Timeout.c_str(), FReadOnly ? "on" : "off"};
        // The false in each set_config makes the setting last for the session rather than the
        // current transaction. The ISO date style fixes the layout of dates in results, which
        // Value relies on when it cuts them by position.
        Check(PQexecParams(FConn,
                           "SELECT set_config('lock_timeout', $1, false), "
                           "set_config('default_transaction_read_only', $2, false), "
                           "set_config('DateStyle', 'ISO, YMD', false)",
                           2, nullptr, Values, nullptr, nullptr, 0));
    }

    void NoteCommand(const PGresult* Res) {
        // Like SQLite's count, only statements that write change it.
        const AnsiString Status = PQcmdStatus(const_cast<PGresult*>(Res));
        // The command tag reads like "UPDATE 3", and PQcmdTuples gives its "3". For "SELECT 5" or
        // "CREATE TABLE" no word matches, and the count of the last write stays.
        for (const char* W : {"INSERT", "UPDATE", "DELETE", "MERGE"})
            if (Status.starts_with(W)) FChanges = std::atoi(PQcmdTuples(const_cast<PGresult*>(Res)));
    }

    TStatementHandle Prepare(const AnsiString& SQL) override {
        // A cached statement needs no check of the connection here, because its Step calls Ensure
        // and prepares it again if the server connection has changed since.
        if (TStatement* S = FIdle.Take(SQL)) return TStatementHandle(this, S);
        // libpq takes the text as a C string, so anything after a NUL would be dropped silently.
        if (SQL.find('\0') != AnsiString::npos) DatabaseError("An SQL statement cannot hold a NUL character");
        Ensure();
        return TStatementHandle(this, new TStatement(*this, SQL));
    }

    void ExecuteScript(const AnsiString& SQL) override {
        if (SQL.find('\0') != AnsiString::npos) DatabaseError("An SQL statement cannot hold a NUL character");
        NoteWrite();
        Ensure();
        // PQexec returns the result of the last command only, so after a script of several
        // commands the change count comes from that one. The temporary that Check returns lives to
        // the end of this statement, which keeps Res valid for the call.
        NoteCommand(Check(PQexec(FConn, SQL.c_str())).Res);
    }

    std::int64_t LastInsertId() const override { return 0; }  // inserts return their key instead
    int Changes() const override { return FChanges; }
    bool InTransaction() const override {
        // A transaction in which a statement failed still counts as open, since the server keeps
        // it until it is ended.
        const PGTransactionStatusType S = PQtransactionStatus(FConn);
        return S == PQTRANS_INTRANS || S == PQTRANS_INERROR || S == PQTRANS_ACTIVE;
    }
    bool ReadOnly() const override { return FReadOnly; }
    const AnsiString& Path() const override { return FPath; }

    std::vector<TColumnInfo> TableColumns(const AnsiString& Table) override {
        std::vector<TColumnInfo> R;
        int IntegerKeys = 0, Keys = 0;
        {
            TStatementHandle S = Prepare(
                AnsiString("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                "a.atthasdef OR a.attidentity <> '', "
                "coalesce((SELECT k.n FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) WHERE k.attnum = a.attnum), 0), "
                "a.atttypid IN (20, 21, 23), a.attgenerated <> '' OR a.attidentity <> '' FROM pg_attribute a "
                "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
                "WHERE a.attrelid = ") + TableOid + " AND a.attnum > 0 AND NOT a.attisdropped "
                "ORDER BY a.attnum");
            S->Bind(1, Variant(Table));
            while (S->Step()) {
                TColumnInfo C;
                C.Name = S->Value(0).AsString();
                C.DeclaredType = S->Value(1).AsString();
                C.NotNull = S->Int64(2) != 0;
                C.HasDefault = S->Int64(3) != 0;
                C.PrimaryKeyPosition = static_cast<int>(S->Int64(4));
                if (C.PrimaryKeyPosition > 0) {
                    ++Keys;
                    if (S->Int64(5)) ++IntegerKeys;
                }
                // An integer key the server numbers itself behaves as SQLite's row id does.
                C.RowIdAlias = C.PrimaryKeyPosition > 0 && S->Int64(5) && C.HasDefault;
                C.Generated = S->Int64(6) != 0;
                R.push_back(std::move(C));
            }
        }
        if (R.empty()) DatabaseError("Table '" + Table + "' does not exist");
        if (Keys != 1 || IntegerKeys != 1)
            for (TColumnInfo& C : R) C.RowIdAlias = false;
        return R;
    }

    std::vector<TIndexInfo> TableIndexes(const AnsiString& Table) override {
        std::vector<TIndexInfo> R;
        // One row for each column of each index, with the primary key's first. The order by index
        // and then by position is needed by the loop below.
        TStatementHandle S = Prepare(
            AnsiString("SELECT c.relname, i.indisprimary, i.indisunique, k.n, coalesce(a.attname, ''), (i.indoption[k.n - 1] & 1) = 1 "
            "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
            "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
            "LEFT JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
            "WHERE i.indrelid = ") + TableOid + " AND k.n <= i.indnkeyatts "
            "ORDER BY i.indisprimary DESC, c.oid, k.n");
        S->Bind(1, Variant(Table));
        while (S->Step()) {
            // Position 1 starts a new index and later positions add to the last one. An index on
            // (a, b) gives rows 1 and 2, and so one entry with two columns. This also ensures that
            // R is not empty when back() is called.
            if (S->Int64(3) == 1) {
                TIndexInfo I;
                I.Primary = S->Int64(1) != 0;
                I.Unique = S->Int64(2) != 0;
                if (!I.Primary) I.Name = S->Value(0).AsString();
                R.push_back(std::move(I));
            }
            // An index column that is an expression has no attribute, so its name is empty. The
            // flag is the descending bit of the column's index options.
            R.back().Columns.push_back({S->Value(4).AsString(), S->Int64(5) != 0});
        }
        return R;
    }

    AnsiString RowIdName(const AnsiString& Table) override {
        auto It = FRowIds.find(Table);
        if (It != FRowIds.end()) return It->second;
        // A key of one integer column answers for the row id; the server has no other stable one.
        const std::vector<TColumnInfo> Columns = TableColumns(Table);
        const auto Keys = std::count_if(Columns.begin(), Columns.end(), [](const TColumnInfo& C) { return C.PrimaryKeyPosition > 0; });
        AnsiString Name;
        // With one key column, indkey[0] is the whole key. A key of another type, text for
        // example, gives no row and leaves Name empty, which tells the caller that no column
        // stands for the row id.
        if (Keys == 1) {
            TStatementHandle S = Prepare(
                AnsiString("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
                "WHERE i.indrelid = ") + TableOid + " AND i.indisprimary AND a.atttypid IN (20, 21, 23)");
            S->Bind(1, Variant(Table));
            if (S->Step()) Name = QuoteName(S->Value(0).AsString());
        }
        // The empty answer is remembered too, so a table without such a key is looked up once. An
        // unknown table is not, since TableColumns has thrown by then.
        FRowIds[Table] = Name;
        return Name;
    }

    bool NullsSortLarge() const override { return true; }

    // The name of a type as the catalogue writes it, e.g. "character varying(20)".
    AnsiString TypeName(Oid Type, int Modifier) {
        const auto Key = std::make_pair(Type, Modifier);
        auto It = FTypeNames.find(Key);
        if (It != FTypeNames.end()) return It->second;
        // This query may run while the caller is partway through another statement's rows. That
        // works because results are held whole in client memory, which leaves the connection free.
        TStatementHandle S = Prepare("SELECT format_type($1, $2)");
        S->Bind(1, Variant(static_cast<std::int64_t>(Type)));
        // The catalogue function expects null where the type has no modifier. For character
        // varying a modifier of 24 stands for a length of 20, as the server adds 4.
        S->Bind(2, Modifier < 0 ? Variant::Null() : Variant(Modifier));
        AnsiString Name = S->Step() ? S->Value(0).AsString() : AnsiString();
        return FTypeNames[Key] = Name;
    }

    // The table and column a result column comes from.
    std::pair<AnsiString, AnsiString> Origin(Oid Table, int Column) {
        // Column is the column's number within its table, not its place in the result.
        const auto Key = std::make_pair(Table, Column);
        auto It = FOrigins.find(Key);
        if (It != FOrigins.end()) return It->second;
        TStatementHandle S = Prepare(
            "SELECT c.relname, a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
            "WHERE c.oid = $1 AND a.attnum = $2");
        S->Bind(1, Variant(static_cast<std::int64_t>(Table)));
        S->Bind(2, Variant(Column));
        std::pair<AnsiString, AnsiString> R;
        if (S->Step()) R = {S->Value(0).AsString(), S->Value(1).AsString()};
        return FOrigins[Key] = R;
    }

protected:
    void Release(TDriverStatement* Stmt) override {
        auto* S = static_cast<TStatement*>(Stmt);
        // Resetting first frees the rows and values, so that an idle statement does not hold on to
        // a large result. If the cache does not keep the statement, it is dropped on the server
        // before it is deleted, as Deallocate needs its name.
        S->Reset();
        if (FIdle.Keep(S)) return;
        S->Deallocate();
        delete S;
    }

private:
    PGconn* FConn;
    AnsiString FPath;
    bool FReadOnly;
    int FBusyTimeoutMs;
    long FGeneration = 0;
    long FStatements = 0;
    std::uint64_t FOpen = 0;  // the transaction the last result left the connection in, 0 for none
    int FChanges = 0;
    detail::TStatementCache<TStatement> FIdle;
    std::unordered_map<AnsiString, AnsiString> FRowIds;
    std::map<std::pair<Oid, int>, AnsiString> FTypeNames;
    std::map<std::pair<Oid, int>, std::pair<AnsiString, AnsiString>> FOrigins;
};

// The order matters: translating fills FNames, whose size tells PrepareOnServer how many types to
// offer, and only then does the server's description give the count by which FNames and FValues
// are sized. FConn is declared before FName, so it is already set when the name is asked for.
TStatement::TStatement(TConnection& Conn, AnsiString Text)
    : FConn(Conn), FSQL(std::move(Text)), FName(FConn.NewStatementName()) {
    FTranslated = TranslateParams(FSQL, FNames);
    // Leading blanks and parentheses are skipped, so "(SELECT ..." counts as reading. Anything not
    // recognised, such as a query that starts with WITH, is treated as a write, which only costs
    // an extra NoteWrite.
    const std::size_t Start = FSQL.find_first_not_of(" \t\r\n(");
    FReads = Start != AnsiString::npos && SameText(FSQL.substr(Start, 6), "SELECT") &&
             UpperCase(FSQL).find(" FOR UPDATE") == AnsiString::npos;
    PrepareOnServer();
    FNames.resize(FParamTypes.size());
    FValues.assign(FParamTypes.size(), std::nullopt);
}

void TStatement::PrepareOnServer() {
    PGconn* C = FConn.Handle();
    // A parameter nothing gives a type to ("SELECT :x") is taken as text, as a literal would be.
    std::vector<Oid> Types(FNames.size(), 0);
    for (;;) {
        TResult P(PQprepare(C, FName.c_str(), FTranslated.c_str(), static_cast<int>(Types.size()), Types.data()));
        if (PQresultStatus(P.Res) == PGRES_COMMAND_OK) break;
        const char* State = PQresultErrorField(P.Res, PG_DIAG_SQLSTATE);
        const char* Msg = PQresultErrorField(P.Res, PG_DIAG_MESSAGE_PRIMARY);
        const char* Dollar = Msg ? std::strchr(Msg, '$') : nullptr;
        const auto Index = Dollar ? std::strtoul(Dollar + 1, nullptr, 10) : 0;
        if (!State || std::strcmp(State, "42P18") != 0 || Index < 1 || Index > Types.size() || Types[Index - 1] != 0)
            FConn.Fail(P.Res);
        Types[Index - 1] = TextOid;
    }
    TResult D = FConn.Check(PQdescribePrepared(C, FName.c_str()));
    FParamTypes.clear();
    for (int I = 0; I < PQnparams(D.Res); ++I) FParamTypes.push_back(PQparamtype(D.Res, I));
    FColumns.clear();
    for (int I = 0; I < PQnfields(D.Res); ++I)
        FColumns.push_back({PQfname(D.Res, I), PQftype(D.Res, I), PQfmod(D.Res, I), PQftable(D.Res, I), PQftablecol(D.Res, I)});
    FGeneration = FConn.Generation();
}

void TStatement::Deallocate() {
    // After a reconnection the old session has taken the statement with it, so there is nothing to
    // drop. The outcome is cleared unread, because a failure here must not stop the release of the
    // statement.
    if (FGeneration == FConn.Generation() && PQstatus(FConn.Handle()) == CONNECTION_OK)
        PQclear(PQexec(FConn.Handle(), ("DEALLOCATE " + FName).c_str()));
}

void TStatement::Bind(int Index, const Variant& V) {
    if (Index < 1 || Index > ParamCount()) throw EDBEngineError("Parameter number out of range", 0, "07009");
    const auto I = static_cast<std::size_t>(Index - 1);
    std::optional<std::string>& Slot = FValues[I];
    switch (V.VarType()) {
        case varEmpty:
        case varNull: Slot.reset(); return;
        // "1" and "0" read as booleans and as numbers alike.
        case varBoolean: Slot = V.AsBoolean() ? "1" : "0"; return;
        case varInteger:
        case varInt64: Slot = std::to_string(V.AsInt64()); return;
        case varDouble: {
            // to_chars writes the shortest text that reads back as the same double, whatever the
            // locale, and 32 characters are enough for any double. 0.1 is sent as "0.1".
            char Buf[32];
            const auto R = std::to_chars(Buf, Buf + sizeof Buf, V.AsDouble());
            Slot = std::string(Buf, R.ptr);
            return;
        }
        // These two leave the switch by break, not return, because they alone need the NUL check
        // below.
        case varString:
        case varDate: Slot = V.AsString(); break;
        case varArray: throw EDatabaseError("An array cannot be bound to a parameter");
    }
    // Bytes go as they are; text is sent as text, which cannot hold a NUL.
    if (FParamTypes[I] != ByteaOid && Slot->find('\0') != std::string::npos) {
        // The slot is emptied before the throw, so the refused text is not sent if the statement
        // is run anyway.
        Slot.reset();
        throw EDBEngineError("A text value cannot hold a NUL character", 0, "22021");
    }
}

bool TStatement::Step() {
    if (!FDone) {
        // Records read in the same user operation are no longer current after a write.
        if (!FReads) NoteWrite();
        // Ensure comes before the comparison because it is the call that can change the
        // connection's generation.
        FConn.Ensure();
        if (FGeneration != FConn.Generation()) PrepareOnServer();
        std::vector<const char*> Values(FValues.size());
        std::vector<int> Lengths(FValues.size()), Formats(FValues.size());
        for (std::size_t I = 0; I < FValues.size(); ++I) {
            if (!FValues[I]) continue;
            // A slot without a value keeps the null pointer it was created with, which libpq sends
            // as an SQL null.
            Values[I] = FValues[I]->c_str();
            Lengths[I] = static_cast<int>(FValues[I]->size());
            // Bytes go in binary format with their length. For text libpq ignores the length and
            // reads up to the NUL, which is why Bind refuses one inside a text.
            Formats[I] = FParamTypes[I] == ByteaOid ? 1 : 0;
        }
        // The old rows are freed before the new ones are fetched, so both are not held at once. If
        // the run fails, FResult is empty and FDone still false, so the next Step runs the
        // statement again.
        FResult = TResult();
        FResult = FConn.Check(PQexecPrepared(FConn.Handle(), FName.c_str(), static_cast<int>(Values.size()), Values.data(),
                                             Lengths.data(), Formats.data(), 0));
        FConn.NoteCommand(FResult.Res);
        FDone = true;
        FRow = -1;
    }
    if (!FResult.Res) return false;
    // With three rows FRow goes 0, 1, 2 and then stays at 3, so further calls keep returning
    // false. A command that returns no rows has a count of 0 and gives false at once.
    if (FRow + 1 >= PQntuples(FResult.Res)) {
        FRow = PQntuples(FResult.Res);
        return false;
    }
    ++FRow;
    return true;
}

TResultColumn TStatement::Column(int Index) const {
    const TColumnDesc& D = FColumns[static_cast<std::size_t>(Index)];
    TResultColumn R;
    R.Name = D.Name;
    R.DeclaredType = FConn.TypeName(D.Type, D.Modifier);
    // A computed column has no table, so its Table and Origin stay empty.
    if (D.Table != 0 && D.TableColumn > 0) std::tie(R.Table, R.Origin) = FConn.Origin(D.Table, D.TableColumn);
    return R;
}

Variant TStatement::Value(int I) const {
    if (Null(I)) return Variant::Null();
    const char* S = Text(I);
    const auto Length = static_cast<std::size_t>(PQgetlength(FResult.Res, FRow, I));
    switch (FColumns[static_cast<std::size_t>(I)].Type) {
        case BoolOid: return Variant(*S == 't');
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
        case OidOid: return Variant(static_cast<std::int64_t>(std::strtoll(S, nullptr, 10)));
        case Float4Oid:
        case Float8Oid:
        // Numeric values also become a double, so digits beyond its precision, about 15 to 17, are
        // rounded.
        case NumericOid: return Variant(std::strtod(S, nullptr));
        case ByteaOid: {
            std::size_t N = 0;
            // Step asks for text results, so bytes arrive escaped: "\x4142" is turned back into
            // "AB" with N = 2. The buffer comes from libpq and has to be freed with PQfreemem.
            unsigned char* B = PQunescapeBytea(reinterpret_cast<const unsigned char*>(S), &N);
            if (!B) throw EDBEngineError("out of memory", 0, "53200");
            AnsiString R(reinterpret_cast<const char*>(B), N);
            PQfreemem(B);
            return Variant(R);
        }
        case DateOid:
        case TimestampOid:
        case TimestampTzOid:
            // To the second, the precision of the layer's dates; "infinity" stays text.
            try {
                // A date has 10 characters and is taken whole; a longer value is cut to 19, which
                // drops fractions of a second and any zone offset, leaving the time in the
                // session's time zone. "infinity" has 8 characters, fails to convert and is
                // returned as text below.
                return Variant(StrToDateTime(AnsiString(S, std::min<std::size_t>(Length, Length > 10 ? 19 : 10))));
            } catch (const EConvertError&) {
                return Variant(AnsiString(S, Length));
            }
        default: return Variant(AnsiString(S, Length));
    }
}

// Value's numbers and texts straight from the result; blobs and dates, which take more than
// reading, through Value.
TCell TStatement::Cell(int I, AnsiString& Texts) const {
    // A null cell is returned just as it is constructed.
    TCell C;
    if (Null(I)) return C;
    const char* S = Text(I);
    switch (FColumns[static_cast<std::size_t>(I)].Type) {
        case BoolOid:
            C.Type = varBoolean;
            C.Int = *S == 't' ? 1 : 0;
            return C;
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
        case OidOid:
            C.Type = varInt64;
            C.Int = std::strtoll(S, nullptr, 10);
            return C;
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            C.Type = varDouble;
            C.Float = std::strtod(S, nullptr);
            return C;
        case ByteaOid:
        case DateOid:
        case TimestampOid:
        case TimestampTzOid: return TDriverStatement::Cell(I, Texts);
        default: return TextCell(Texts, S, static_cast<std::size_t>(PQgetlength(FResult.Res, FRow, I)));
    }
}

// The parameters libpq knows, so that the layer's own (PATH, BUSY TIMEOUT, ...) stay here.
bool IsConnectionKeyword(const AnsiString& Name) {
    // The list is built once, on the first call. PQconndefaults returns null when memory runs out,
    // which the loop allows for. Names are compared exactly, so the caller passes them in lower
    // case.
    static const std::vector<AnsiString> Known = [] {
        std::vector<AnsiString> K;
        PQconninfoOption* Options = PQconndefaults();
        for (PQconninfoOption* O = Options; O && O->keyword; ++O) K.emplace_back(O->keyword);
        PQconninfoFree(Options);
        return K;
    }();
    return std::find(Known.begin(), Known.end(), Name) != Known.end();
}

}  // namespace

std::unique_ptr<TDriverConnection> Open(const TConnectionOptions& Options) {
    std::vector<AnsiString> Keys, Values;
    auto Add = [&](AnsiString K, AnsiString V) {
        Keys.push_back(std::move(K));
        Values.push_back(std::move(V));
    };
    // Defaults first: what the connection string, the parameters or PG* variables say wins.
    if (!std::getenv("PGCONNECT_TIMEOUT")) Add("connect_timeout", "10");
    Add("client_encoding", "UTF8");
    if (!Options.Path.empty()) Add("dbname", Options.Path);
    for (const auto& [Name, Value] : Options.Params) {
        const AnsiString Key = LowerCase(Name);
        // The database is named by Path alone, so a dbname among the parameters is passed over.
        // The parameters are added after Path because libpq lets a later keyword override an
        // earlier one, including those inside a connection string.
        if (Key != "dbname" && IsConnectionKeyword(Key)) Add(Key, Value);
    }
    if (!Options.Path.empty() && (Options.Path.find('=') != AnsiString::npos || Options.Path.find("://") != AnsiString::npos)) {
        // libpq's complaint about a malformed string may quote it, password and all.
        char* Err = nullptr;
        PQconninfoOption* Parsed = PQconninfoParse(Options.Path.c_str(), &Err);
        PQfreemem(Err);
        if (!Parsed) throw EDBEngineError("The database server's connection string is not valid", 0, "08001");
        PQconninfoFree(Parsed);
    }
    // The pointers are taken only now that Keys and Values have stopped growing, as growth could
    // move the strings. Both vectors must live until the connection call returns.
    std::vector<const char*> K, V;
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        K.push_back(Keys[I].c_str());
        V.push_back(Values[I].c_str());
    }
    K.push_back(nullptr);
    V.push_back(nullptr);
    // The last argument lets dbname hold a whole connection string or URI, which libpq then
    // expands. The null entries added above mark the end of both arrays.
    PGconn* Conn = PQconnectdbParams(K.data(), V.data(), 1);
    if (!Conn) throw EDBEngineError("out of memory", 0, "53200");
    if (PQstatus(Conn) != CONNECTION_OK) {
        // The message is built before PQfinish, which frees the texts it is made from.
        const AnsiString Msg = "Cannot connect to the database server (" + Where(Conn) + "): " + FirstLine(PQerrorMessage(Conn));
        PQfinish(Conn);
        throw EDBEngineError(Msg, 0, "08001");
    }
    // The server's notices (a table that did not exist, ...) are not errors and not for stderr.
    PQsetNoticeProcessor(Conn, [](void*, const char*) {}, nullptr);
    // The new object owns Conn from here on, so if Configure throws, its destructor closes the
    // connection.
    auto C = std::make_unique<TConnection>(Conn, Options);
    C->Configure();
    return C;
}

}  // namespace vcl::postgresql
