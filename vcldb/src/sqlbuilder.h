// Building SQL text from quoted names, with the values to bind collected beside it.
#pragma once

#include <vector>

#include "vcldb/cursor.h"
#include "vcldb/driver.h"
#include "vcldb/fields.h"

namespace vcl::detail {

struct TSQL {
    AnsiString Text;
    std::vector<Variant> Values;

    TSQL& operator<<(const AnsiString& S) {
        Text += S;
        return *this;
    }
    // Appends a parameter marker and remembers its value.
    TSQL& Bind(const Variant& V) {
        Text += '?';
        Values.push_back(V);
        return *this;
    }
    TStatementHandle Prepare(TDriverConnection& C) const {
        TStatementHandle S = C.Prepare(Text);
        for (std::size_t I = 0; I < Values.size(); ++I) S->Bind(static_cast<int>(I) + 1, Values[I]);
        return S;
    }
};

// Adds Where (e.g. table "part") to the message of an error raised about it, once; the error
// keeps its class and its engine code.
void NameIn(EDatabaseError& E, const AnsiString& Where);

// Runs Op; a database error on the way names Where.
template <class F>
decltype(auto) Naming(const AnsiString& Where, F Op) {
    try {
        return Op();
    } catch (EDatabaseError& E) {
        NameIn(E, Where);
        throw;
    }
}

// Called while handling the error of a write that ran in the connection's transaction
// Transaction and found it gone afterwards: the engine ended it, rolling back every write made
// in it. Holds it lost on the connection (unless the driver did already) and raises
// ETransactionLost, the cause's message naming Where.
[[noreturn]] void TransactionGone(TDriverConnection& C, std::uint64_t Transaction, const AnsiString& Where);

// Runs Write inside a savepoint (in a transaction of its own when none is open): when anything
// in it fails, everything it wrote is undone, and a database error names Where, what was
// written to. A write that ends the enclosing transaction raises ETransactionLost, and so does
// every write after it until the application ends that transaction: a write run then would
// be committed on its own, outside it.
template <class F>
void Guarded(TDriverConnection& C, const AnsiString& Where, F Write) {
    Naming(Where, [&] {
        if (C.TransactionLost()) throw C.LostTransactionError();
        // A server takes savepoints only inside a transaction.
        const bool Own = !C.InTransaction();
        const std::uint64_t Enclosing = Own ? 0 : C.Transaction();
        bool Begun = false;
        try {
            C.Execute(Own ? "BEGIN" : "SAVEPOINT vcldb_write");
            Begun = true;
            Write();
            C.Execute(Own ? "COMMIT" : "RELEASE vcldb_write");
        } catch (...) {
            // An engine error may already have ended the transaction, savepoint and all.
            if (Begun && C.InTransaction()) {
                try {
                    if (Own) {
                        C.Execute("ROLLBACK");
                    } else {
                        C.Execute("ROLLBACK TO vcldb_write");
                        C.Execute("RELEASE vcldb_write");
                    }
                } catch (const EDatabaseError&) {
                }
            }
            if (!Own && !C.InTransaction()) TransactionGone(C, Enclosing, Where);
            // A transaction the write began itself takes only this write with it, which its
            // error tells of as what it is; none was held lost when it began.
            if (Own) {
                C.ForgetLostTransaction();
                try {
                    throw;
                } catch (const ETransactionLost& Lost) {
                    throw EDBEngineError(Lost.Cause, Lost.ErrorCode, Lost.SQLState);
                }
            }
            throw;
        }
    });
}

// "UPDATE Table SET c = ?, ..." for the assigned columns of New (quoted names by field
// number); empty text when no column is assigned. The caller adds the WHERE clause.
TSQL UpdateAssigned(const AnsiString& Table, const std::vector<AnsiString>& Columns, const TRecordBuffer& New,
                    const std::vector<bool>& Assigned);
// Inserts the assigned columns of New (DEFAULT VALUES when none is) and returns the new row id,
// read back through RowId (the row id expression) when the table has one.
std::int64_t InsertAssigned(TDriverConnection& C, const AnsiString& Table, const std::vector<AnsiString>& Columns,
                            const TRecordBuffer& New, const std::vector<bool>& Assigned, const AnsiString& RowId);
// Inserts a copy of the row whose row id is Source, made by the engine from the row as it is
// stored: the assigned columns of New are bound, every other column is taken from the source
// but those Renewed (by field number), which the engine fills for the copy itself; returns the
// new row id. EDatabaseError when the source row is not there.
std::int64_t InsertCopied(TDriverConnection& C, const AnsiString& Table, const std::vector<AnsiString>& Columns,
                          const std::vector<bool>& Renewed, std::int64_t Source, const TRecordBuffer& New,
                          const std::vector<bool>& Assigned, const AnsiString& RowId);
// Runs a writing statement to its end; EDatabaseError with NoChange when it changed no row.
void RunWrite(TDriverConnection& C, const TSQL& Q, const AnsiString& NoChange);

// Record keys: the row id as 8 bytes, or a run of values, each tagged with its storage class.
TRecordKey RowIdKey(std::int64_t RowId);
std::int64_t KeyRowId(const TRecordKey& Key);
TRecordKey ValuesKey(const std::vector<const Variant*>& Values);

// The field type of a column declared with Type (SQLite's affinity rules, refined by name).
TFieldType FieldTypeOf(const AnsiString& DeclaredType, bool RowIdAlias);
int DeclaredSize(const AnsiString& DeclaredType);

}  // namespace vcl::detail

namespace vcl {
class TDataSource;
class TDataSet;
// True when linking Detail to Master would make a dataset its own master.
bool CreatesCycle(TDataSource* Master, const TDataSet* Detail);
}  // namespace vcl
