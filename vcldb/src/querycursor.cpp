// The query cursor: forward reading on demand, look-up by key, and the writes of live queries.
#include "querycursor.h"

namespace vcl::detail {

TQueryCursor::TQueryCursor(TQueryLayout Layout) : FLayout(std::move(Layout)) {}

// Drops the old statement, rows and position before preparing, so the cursor is empty until
// FetchAll runs. FColumns is refilled in place, which keeps a reference obtained from Columns()
// usable across Execute.
void TQueryCursor::Prepare() {
    FStmt.Release();
    FRows.clear();
    FIndex.clear();
    FPos = 0;
    FStmt = FLayout.Connection->Prepare(FLayout.SQL);
    for (const auto& [Name, Value] : FLayout.Params)
        if (int I = FStmt->ParamIndex(Name)) FStmt->Bind(I, Value);
    FColumns.clear();
    for (int I = 0; I < FStmt->ColumnCount(); ++I) FColumns.push_back(FStmt->Column(I));
}

// Without key fields the whole record is its key, so two identical rows cannot be told apart.
TRecordKey TQueryCursor::KeyOf(const TRecordBuffer& R) const {
    std::vector<const Variant*> Parts;
    if (FKeyed)
        for (int F : FLayout.KeyFields) Parts.push_back(&R.Values[static_cast<std::size_t>(F)]);
    else
        for (const Variant& V : R.Values) Parts.push_back(&V);
    return ValuesKey(Parts);
}

// Expects a freshly prepared statement and releases it after the last row; from then on the cursor
// works from memory.
void TQueryCursor::FetchAll() {
    const int N = FStmt->ColumnCount();
    while (FStmt->Step()) {
        TRecordBuffer R;
        R.Values.reserve(static_cast<std::size_t>(N));
        for (int I = 0; I < N; ++I) R.Values.push_back(FStmt->Value(I));
        // The key and index entry are made before R is moved away, while FRows.size() is still the
        // position the row will get.
        R.Key = KeyOf(R);
        // Identical rows share a key; the first one answers for it.
        FIndex.emplace(R.Key, FRows.size());
        FRows.push_back(std::move(R));
    }
    FStmt.Release();
}

// An insert or delete shifts the positions behind it and an update may change a key, so the index
// is rebuilt whole. As in FetchAll, emplace keeps the first of equal keys.
void TQueryCursor::Reindex() {
    FIndex.clear();
    for (std::size_t I = 0; I < FRows.size(); ++I) FIndex.emplace(FRows[I].Key, I);
}

// Runs the statement again, which is how values from SetParams take effect; the other moves stay
// within the rows already read.
bool TQueryCursor::First() {
    Execute();
    return !FRows.empty();
}

bool TQueryCursor::Last() {
    FPos = FRows.empty() ? 0 : FRows.size() - 1;
    return !FRows.empty();
}

bool TQueryCursor::Next() {
    // Adding to FPos instead of subtracting from the size also covers an empty result, where
    // size() - 1 would wrap around.
    if (FPos + 1 >= FRows.size()) return false;
    ++FPos;
    return true;
}

bool TQueryCursor::Prior() {
    if (FPos == 0) return false;
    --FPos;
    return true;
}

// A key that is not found leaves the position unchanged.
bool TQueryCursor::Seek(const TRecordKey& Key) {
    auto It = FIndex.find(Key);
    if (It == FIndex.end()) return false;
    FPos = It->second;
    return true;
}

bool TQueryCursor::Contains(const TRecordKey& Key) { return FIndex.count(Key) != 0; }

int TQueryCursor::RecordCount() { return static_cast<int>(FRows.size()); }

// Scans from the first row whatever the current position, and moves only on a match. Values[F] is
// compared with field number Fields[F], so the two lists must run in parallel.
bool TQueryCursor::Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options) {
    for (std::size_t I = 0; I < FRows.size(); ++I) {
        bool Match = true;
        for (std::size_t F = 0; F < Fields.size() && Match; ++F)
            Match = LocateMatches(FRows[I].Values[static_cast<std::size_t>(Fields[F])], Values[F], Options);
        if (Match) {
            FPos = I;
            return true;
        }
    }
    return false;
}

// Key fields 0 and 2 give " WHERE a = ? AND c = ?" with the columns' quoted names. The values are
// bound after those already in Q, matching the order of the markers.
void TQueryCursor::AddKeyWhere(TSQL& Q, const TRecordBuffer& R) const {
    for (std::size_t I = 0; I < FLayout.KeyFields.size(); ++I) {
        const auto F = static_cast<std::size_t>(FLayout.KeyFields[I]);
        (Q << (I ? " AND " : " WHERE ") << FLayout.Columns[F] << " = ").Bind(R.Values[F]);
    }
}

// Selects the columns in field order, so each value lands at its field number. Row is left
// untouched when no record matches.
bool TQueryCursor::ReadBack(TSQL Where, TRecordBuffer& Row) {
    TSQL Q;
    Q << "SELECT ";
    for (std::size_t I = 0; I < FLayout.Columns.size(); ++I) Q << (I ? ", " : "") << FLayout.Columns[I];
    Q << " FROM " << FLayout.Table << Where.Text;
    Q.Values = Where.Values;
    TStatementHandle S = Q.Prepare(*FLayout.Connection);
    if (!S->Step()) return false;
    Row.Values.clear();
    for (int I = 0; I < S->ColumnCount(); ++I) Row.Values.push_back(S->Value(I));
    Row.Key = KeyOf(Row);
    return true;
}

void TQueryCursor::Update(const TRecordBuffer& Old, const TRecordBuffer& New, const std::vector<bool>& Assigned) {
    if (!FLayout.Live) DatabaseError("Cannot modify a read-only dataset");
    TDriverConnection& C = *FLayout.Connection;
    TRecordBuffer Row;
    bool Found = false;
    // Read back inside the savepoint: a write whose read-back fails is undone.
    Guarded(C, "table " + FLayout.Table, [&] {
        TSQL Q = UpdateAssigned(FLayout.Table, FLayout.Columns, New, Assigned);
        if (!Q.Text.empty()) {
            // The write looks for the old key and the read-back for the new one, since the key
            // itself may be edited: changing 5 to 7 updates WHERE id = 5 and then reads WHERE id =
            // 7.
            AddKeyWhere(Q, Old);
            RunWrite(C, Q, "Record not found: it was deleted or changed elsewhere");
        }
        TSQL Where;
        AddKeyWhere(Where, New);
        Found = ReadBack(Where, Row);
    });
    // Memory changes only after Guarded has returned, so a failed write leaves the rows as they
    // were. The cursor must be standing on the edited record.
    if (Found) FRows[FPos] = std::move(Row);
    Reindex();
}

void TQueryCursor::Insert(const TRecordBuffer& New, const std::vector<bool>& Assigned, bool AtEnd) {
    if (!FLayout.Live) DatabaseError("Cannot modify a read-only dataset");
    TDriverConnection& C = *FLayout.Connection;
    TRecordBuffer Row;
    bool Found = false;
    Guarded(C, "table " + FLayout.Table, [&] {
        const std::int64_t RowId = InsertAssigned(C, FLayout.Table, FLayout.Columns, New, Assigned, FLayout.RowId);
        TSQL Where;
        // The row id also finds a record whose key was filled in by the database; without one, the
        // key values in New have to do.
        if (!FLayout.RowId.empty())
            (Where << " WHERE " << FLayout.RowId << " = ").Bind(Variant(RowId));
        else
            AddKeyWhere(Where, New);
        Found = ReadBack(Where, Row);
    });
    if (!Found) return;
    if (AtEnd || FRows.empty()) {
        FRows.push_back(std::move(Row));
        FPos = FRows.size() - 1;
    } else {
        // The new row takes the place of the current one, so FPos already points at it.
        FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(FPos), std::move(Row));
    }
    Reindex();
}

void TQueryCursor::Delete() {
    if (!FLayout.Live) DatabaseError("Cannot modify a read-only dataset");
    TDriverConnection& C = *FLayout.Connection;
    Guarded(C, "table " + FLayout.Table, [&] {
        TSQL Q;
        Q << "DELETE FROM " << FLayout.Table;
        AddKeyWhere(Q, FRows[FPos]);
        RunWrite(C, Q, "Record not found: it was deleted or changed elsewhere");
    });
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(FPos));
    // Deleting the last of three rows moves FPos from 2 to 1. When no row is left it stays 0 and
    // Current returns null.
    if (FPos >= FRows.size() && FPos > 0) --FPos;
    Reindex();
}

}  // namespace vcl::detail
