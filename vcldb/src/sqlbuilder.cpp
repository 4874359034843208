// Write statements from record buffers, record keys, and the mapping of declared column types to field types.
#include "sqlbuilder.h"

#include <cstring>

#include "vcldb/fields.h"

namespace vcl::detail {

TSQL UpdateAssigned(const AnsiString& Table, const std::vector<AnsiString>& Columns, const TRecordBuffer& New,
                    const std::vector<bool>& Assigned) {
    TSQL Q;
    bool Any = false;
    for (std::size_t I = 0; I < Assigned.size(); ++I) {
        if (!Assigned[I]) continue;
        (Q << (Any ? ", " : "UPDATE " + Table + " SET ") << Columns[I] << " = ").Bind(New.Values[I]);
        Any = true;
    }
    return Q;
}

namespace {
// Runs the insert Q and returns the new row id, read back through RowId when the table has one;
// EDatabaseError with NoRow when it inserted nothing.
std::int64_t RunInsert(TDriverConnection& C, TSQL& Q, const AnsiString& RowId, const AnsiString& NoRow) {
    if (RowId.empty()) {
        RunWrite(C, Q, NoRow);
        return C.LastInsertId();
    }
    // A server has no last insert id of the connection: the statement returns the new key.
    Q << " RETURNING " << RowId;
    TStatementHandle S = Q.Prepare(C);
    if (!S->Step()) DatabaseError(NoRow);
    const std::int64_t Id = S->Int64(0);
    while (S->Step()) {
    }
    return Id;
}
}  // namespace

std::int64_t InsertAssigned(TDriverConnection& C, const AnsiString& Table, const std::vector<AnsiString>& Columns,
                            const TRecordBuffer& New, const std::vector<bool>& Assigned, const AnsiString& RowId) {
    TSQL Q, Values;
    Q << "INSERT INTO " << Table;
    bool Any = false;
    for (std::size_t I = 0; I < Assigned.size(); ++I) {
        if (!Assigned[I]) continue;
        Q << (Any ? ", " : " (") << Columns[I];
        Values << (Any ? ", " : "");
        Values.Bind(New.Values[I]);
        Any = true;
    }
    if (Any) {
        Q << ") VALUES (" << Values.Text << ")";
        Q.Values = std::move(Values.Values);
    } else {
        Q << " DEFAULT VALUES";
    }
    return RunInsert(C, Q, RowId, "The record was not inserted");
}

std::int64_t InsertCopied(TDriverConnection& C, const AnsiString& Table, const std::vector<AnsiString>& Columns,
                          const std::vector<bool>& Renewed, std::int64_t Source, const TRecordBuffer& New,
                          const std::vector<bool>& Assigned, const AnsiString& RowId) {
    TSQL Q, Select;
    Q << "INSERT INTO " << Table;
    bool Any = false;
    for (std::size_t I = 0; I < Columns.size(); ++I) {
        const bool Given = I < Assigned.size() && Assigned[I];
        if (!Given && I < Renewed.size() && Renewed[I]) continue;
        Q << (Any ? ", " : " (") << Columns[I];
        Select << (Any ? ", " : "");
        if (Given)
            Select.Bind(New.Values[I]);
        else
            Select << Columns[I];
        Any = true;
    }
    const AnsiString Gone = "Record not found: row id " + IntToStr(Source) + " was deleted or changed elsewhere";
    if (!Any) {
        // Nothing to carry over (a table of its key alone): a record of defaults, while the source is there.
        TSQL Exists;
        (Exists << "SELECT 1 FROM " << Table << " WHERE " << RowId << " = ").Bind(Variant(Source));
        if (!Exists.Prepare(C)->Step()) DatabaseError(Gone);
        return InsertAssigned(C, Table, Columns, New, Assigned, RowId);
    }
    Q << ") SELECT " << Select.Text << " FROM " << Table << " WHERE " << RowId << " = ";
    Q.Values = std::move(Select.Values);
    Q.Bind(Variant(Source));
    return RunInsert(C, Q, RowId, Gone);
}

void TransactionGone(TDriverConnection& C, std::uint64_t Transaction, const AnsiString& Where) {
    C.TransactionEnded();
    if (!C.TransactionLost()) {
        // The cause keeps the name of the table whose write met it, for the writes refused later.
        const AnsiString Suffix = " (" + Where + ")";
        auto Note = [&](AnsiString Cause, int Code, const AnsiString& State) {
            if (Cause.find(Suffix) == AnsiString::npos) Cause += Suffix;
            C.NoteTransactionLost(Transaction, Cause, Code, State);
        };
        try {
            throw;
        } catch (const EDBEngineError& E) {
            Note(E.Message, E.ErrorCode, E.SQLState);
        } catch (const std::exception& E) {
            Note(E.what(), 0, {});
        } catch (...) {
            Note("unknown error", 0, {});
        }
    }
    throw C.LostTransactionError();
}

void NameIn(EDatabaseError& E, const AnsiString& Where) {
    const AnsiString Suffix = " (" + Where + ")";
    if (E.Message.find(Suffix) == AnsiString::npos) E.Message += Suffix;
}

void RunWrite(TDriverConnection& C, const TSQL& Q, const AnsiString& NoChange) {
    TStatementHandle S = Q.Prepare(C);
    while (S->Step()) {
    }
    if (C.Changes() == 0) DatabaseError(NoChange);
}

TRecordKey RowIdKey(std::int64_t RowId) {
    TRecordKey K(sizeof RowId, '\0');
    std::memcpy(K.data(), &RowId, sizeof RowId);
    return K;
}

std::int64_t KeyRowId(const TRecordKey& Key) {
    std::int64_t R = 0;
    if (Key.size() == sizeof R) std::memcpy(&R, Key.data(), sizeof R);
    return R;
}

TRecordKey ValuesKey(const std::vector<const Variant*>& Values) {
    TRecordKey K;
    for (const Variant* V : Values) {
        const TVarType T = V->VarType();
        K += static_cast<char>(T);
        if (T == varNull || T == varEmpty) continue;
        const AnsiString S = V->AsString();
        const auto N = static_cast<std::uint32_t>(S.size());
        K.append(reinterpret_cast<const char*>(&N), sizeof N);
        K += S;
    }
    return K;
}

TFieldType FieldTypeOf(const AnsiString& DeclaredType, bool RowIdAlias) {
    if (RowIdAlias) return ftAutoInc;
    const AnsiString T = UpperCase(DeclaredType);
    auto Has = [&](const char* S) { return T.find(S) != AnsiString::npos; };
    if (Has("BOOL")) return ftBoolean;
    if (Has("BYTEA")) return ftBlob;
    if (Has("INTERVAL")) return ftString;
    if (Has("DATE") || Has("TIME")) return ftDateTime;
    if (Has("INT")) return ftInteger;
    if (Has("CHAR") || Has("CLOB") || Has("TEXT")) return ftString;
    if (Has("BLOB") || T.empty()) return ftBlob;
    if (Has("REAL") || Has("FLOA") || Has("DOUB") || Has("NUM") || Has("DEC")) return ftFloat;
    return ftString;
}

int DeclaredSize(const AnsiString& DeclaredType) {
    const auto Open = DeclaredType.find('(');
    if (Open == AnsiString::npos) return 0;
    try {
        const auto Close = DeclaredType.find_first_of(",)", Open);
        return StrToInt(DeclaredType.substr(Open + 1, Close - Open - 1));
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace vcl::detail
