// The table cursor: paged reading by seeking, look-up by row id, and the writes.
#include "tablecursor.h"

namespace vcl::detail {

namespace {
constexpr int FirstPage = 32;
constexpr int MaxPage = 4096;
}  // namespace

TTableCursor::TTableCursor(TTableLayout Layout, std::vector<Variant> RangeValues)
    : FLayout(std::move(Layout)), FRangeValues(std::move(RangeValues)), FWhere("table " + FLayout.Table) {}

AnsiString TTableCursor::Describe(const TRecordKey& Key) const {
    return FWhere + (Key.size() == sizeof(std::int64_t) ? ", row id " + IntToStr(KeyRowId(Key)) : AnsiString());
}

void TTableCursor::AddRange(TSQL& Q) const {
    if (FLayout.Range.empty()) {
        Q << "1";
        return;
    }
    for (std::size_t I = 0; I < FLayout.Range.size(); ++I) {
        if (I) Q << " AND ";
        Q << FLayout.Range[I] << " = ";
        Q.Bind(I < FRangeValues.size() ? FRangeValues[I] : Variant::Null());
    }
}

// The records after From in range order (before it when Backward), as an OR of prefixes:
// (a > x) OR (a = x AND b > y) ... with SQLite's order of nulls (first when ascending).
void TTableCursor::AddSeek(TSQL& Q, const TRecordBuffer& From, bool Backward) const {
    Q << " AND (";
    bool AnyTerm = false;
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I) {
        const TOrderColumn& C = FLayout.Order[I];
        const Variant V = C.FieldNo < 0 ? Variant(KeyRowId(From.Key)) : From.Values[static_cast<std::size_t>(C.FieldNo)];
        const bool Null = V.IsNull() || V.IsEmpty();
        const bool After = Backward == C.Descending;  // larger values come next
        // Nothing is smaller than null, so no record comes before it in this column.
        if (!After && Null) continue;
        if (AnyTerm) Q << " OR ";
        AnyTerm = true;
        Q << "(";
        for (std::size_t J = 0; J < I; ++J) {
            const TOrderColumn& P = FLayout.Order[J];
            const Variant PV =
                P.FieldNo < 0 ? Variant(KeyRowId(From.Key)) : From.Values[static_cast<std::size_t>(P.FieldNo)];
            if (PV.IsNull() || PV.IsEmpty())
                Q << P.Name << " IS NULL AND ";
            else
                (Q << P.Name << " = ").Bind(PV) << " AND ";
        }
        if (After && Null)
            Q << C.Name << " IS NOT NULL";
        else if (After)
            (Q << C.Name << " > ").Bind(V);
        else if (C.NotNull)
            (Q << C.Name << " < ").Bind(V);
        else
            (Q << "(" << C.Name << " < ").Bind(V) << " OR " << C.Name << " IS NULL)";
        Q << ")";
    }
    if (!AnyTerm) Q << "0";
    Q << ")";
}

TRecordBuffer TTableCursor::Decode(TDriverStatement& S) const {
    TRecordBuffer R;
    R.Key = RowIdKey(S.Int64(0));
    const int N = static_cast<int>(FLayout.Columns.size());
    R.Values.reserve(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I) R.Values.push_back(S.Value(I + 1));
    return R;
}

std::vector<TRecordBuffer> TTableCursor::Fetch(const TRecordBuffer* From, bool Backward, int Limit) {
    TSQL Q;
    Q << "SELECT " << FLayout.SelectList << " FROM " << FLayout.Table << " WHERE ";
    AddRange(Q);
    if (From) AddSeek(Q, *From, Backward);
    Q << " ORDER BY ";
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I) {
        const TOrderColumn& C = FLayout.Order[I];
        if (I) Q << ", ";
        Q << C.Name << (C.Descending != Backward ? " DESC" : " ASC");
    }
    Q << " LIMIT ";
    Q.Bind(Variant(Limit));
    return Naming(FWhere, [&] {
        TStatementHandle S = Q.Prepare(*FLayout.Connection);
        std::vector<TRecordBuffer> Rows;
        while (S->Step()) Rows.push_back(Decode(*S));
        return Rows;
    });
}

bool TTableCursor::FetchByKey(const TRecordKey& Key, bool InRange, TRecordBuffer& Row) {
    TSQL Q;
    Q << "SELECT " << FLayout.SelectList << " FROM " << FLayout.Table << " WHERE " << FLayout.RowId << " = ";
    Q.Bind(Variant(KeyRowId(Key)));
    if (InRange) {
        Q << " AND ";
        AddRange(Q);
    }
    return Naming(FWhere, [&] {
        TStatementHandle S = Q.Prepare(*FLayout.Connection);
        if (!S->Step()) return false;
        Row = Decode(*S);
        return true;
    });
}

void TTableCursor::Reset() {
    FRows.clear();
    FIndex.clear();
    FBase = 0;
    FPos = 0;
    FPage = FirstPage;
}

int TTableCursor::GrowPage() {
    const int P = FPage;
    FPage = std::min(FPage * 2, MaxPage);
    return P;
}

void TTableCursor::PushBack(TRecordBuffer R) {
    // A record already in the window (its order values changed under us) is not taken twice.
    if (!FIndex.emplace(KeyRowId(R.Key), FBase + static_cast<long long>(FRows.size())).second) return;
    FRows.push_back(std::move(R));
}

void TTableCursor::PushFront(TRecordBuffer R) {
    if (!FIndex.emplace(KeyRowId(R.Key), FBase - 1).second) return;
    --FBase;
    FRows.push_front(std::move(R));
    ++FPos;
}

void TTableCursor::ShowOnly(TRecordBuffer R) {
    Reset();
    PushBack(std::move(R));
    FAtStart = FAtEnd = false;
}

bool TTableCursor::First() {
    Reset();
    FCount = -1;
    const int Limit = GrowPage();
    std::vector<TRecordBuffer> Rows = Fetch(nullptr, false, Limit);
    FAtStart = true;
    FAtEnd = static_cast<int>(Rows.size()) < Limit;
    for (TRecordBuffer& R : Rows) PushBack(std::move(R));
    return !FRows.empty();
}

bool TTableCursor::Last() {
    Reset();
    FCount = -1;
    const int Limit = GrowPage();
    std::vector<TRecordBuffer> Rows = Fetch(nullptr, true, Limit);
    FAtEnd = true;
    FAtStart = static_cast<int>(Rows.size()) < Limit;
    for (TRecordBuffer& R : Rows) PushFront(std::move(R));
    FPos = FRows.empty() ? 0 : FRows.size() - 1;
    return !FRows.empty();
}

bool TTableCursor::Next() {
    if (FRows.empty()) return false;
    if (FPos + 1 >= FRows.size()) {
        if (FAtEnd) return false;
        const int Limit = GrowPage();
        std::vector<TRecordBuffer> Rows = Fetch(&FRows.back(), false, Limit);
        if (static_cast<int>(Rows.size()) < Limit) FAtEnd = true;
        for (TRecordBuffer& R : Rows) PushBack(std::move(R));
        if (FPos + 1 >= FRows.size()) return false;
    }
    ++FPos;
    return true;
}

bool TTableCursor::Prior() {
    if (FRows.empty()) return false;
    if (FPos == 0) {
        if (FAtStart) return false;
        const int Limit = GrowPage();
        std::vector<TRecordBuffer> Rows = Fetch(&FRows.front(), true, Limit);
        if (static_cast<int>(Rows.size()) < Limit) FAtStart = true;
        for (TRecordBuffer& R : Rows) PushFront(std::move(R));
        if (FPos == 0) return false;
    }
    --FPos;
    return true;
}

bool TTableCursor::Seek(const TRecordKey& Key) {
    if (Key.size() != sizeof(std::int64_t)) return false;  // not a row id: no record of this table
    auto It = FIndex.find(KeyRowId(Key));
    if (It != FIndex.end()) {
        FPos = static_cast<std::size_t>(It->second - FBase);
        return true;
    }
    TRecordBuffer Row;
    if (!FetchByKey(Key, true, Row)) return false;
    ShowOnly(std::move(Row));
    return true;
}

bool TTableCursor::Contains(const TRecordKey& Key) {
    if (Key.size() != sizeof(std::int64_t)) return false;
    if (FIndex.count(KeyRowId(Key))) return true;
    TRecordBuffer Row;
    return FetchByKey(Key, true, Row);
}

int TTableCursor::RecordCount() {
    if (FCount < 0) {
        TSQL Q;
        Q << "SELECT count(*) FROM " << FLayout.Table << " WHERE ";
        AddRange(Q);
        FCount = Naming(FWhere, [&] {
            TStatementHandle S = Q.Prepare(*FLayout.Connection);
            return S->Step() ? static_cast<int>(S->Int64(0)) : 0;
        });
    }
    return FCount;
}

bool TTableCursor::Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options) {
    TSQL Q;
    Q << "SELECT " << FLayout.RowId << " FROM " << FLayout.Table << " WHERE ";
    AddRange(Q);
    for (std::size_t I = 0; I < Fields.size(); ++I) {
        const AnsiString& C = FLayout.Columns[static_cast<std::size_t>(Fields[I])];
        const Variant& V = Values[I];
        Q << " AND ";
        if (V.IsNull() || V.IsEmpty()) {
            Q << C << " IS NULL";
            continue;
        }
        const bool NoCase = Options.Contains(loCaseInsensitive);
        if (Options.Contains(loPartialKey)) {
            const Variant Text(V.AsString());
            Q << (NoCase ? "lower(substr(" : "(substr(") << C << ", 1, length(";
            Q.Bind(Text) << "))) = " << (NoCase ? "lower(" : "(");
            Q.Bind(Text) << ")";
        } else {
            (Q << C << " = ").Bind(V) << (NoCase ? " COLLATE NOCASE" : "");
        }
    }
    Q << " ORDER BY ";
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I)
        Q << (I ? ", " : "") << FLayout.Order[I].Name << (FLayout.Order[I].Descending ? " DESC" : " ASC");
    Q << " LIMIT 1";
    std::int64_t RowId = 0;
    const bool Found = Naming(FWhere, [&] {
        TStatementHandle S = Q.Prepare(*FLayout.Connection);
        if (!S->Step()) return false;
        RowId = S->Int64(0);
        return true;
    });
    return Found && Seek(RowIdKey(RowId));
}

void TTableCursor::Update(const TRecordBuffer& Old, const TRecordBuffer& New, const std::vector<bool>& Assigned) {
    TDriverConnection& C = *FLayout.Connection;
    TRecordKey Key = Old.Key;
    TRecordBuffer Row;
    bool Found = false;
    // The record is read back inside the savepoint: a write whose read-back fails is undone,
    // so that a write that raises has written nothing.
    Guarded(C, FWhere, [&] {
        TSQL Q = UpdateAssigned(FLayout.Table, FLayout.Columns, New, Assigned);
        if (!Q.Text.empty()) {
            (Q << " WHERE " << FLayout.RowId << " = ").Bind(Variant(KeyRowId(Old.Key)));
            RunWrite(C, Q,
                     "Record not found: row id " + IntToStr(KeyRowId(Old.Key)) + " was deleted or changed elsewhere");
            const int R = FLayout.RowIdField;
            if (R >= 0 && Assigned[static_cast<std::size_t>(R)] && !New.Values[static_cast<std::size_t>(R)].IsNull())
                Key = RowIdKey(New.Values[static_cast<std::size_t>(R)].AsInt64());
        }
        Found = FetchByKey(Key, false, Row);
    });
    if (Found) ShowOnly(std::move(Row));
    FCount = -1;
}

void TTableCursor::Insert(const TRecordBuffer& New, const std::vector<bool>& Assigned, bool) {
    TDriverConnection& C = *FLayout.Connection;
    TRecordBuffer Row;
    bool Found = false;
    Guarded(C, FWhere, [&] {
        const std::int64_t RowId = InsertAssigned(C, FLayout.Table, FLayout.Columns, New, Assigned);
        Found = FetchByKey(RowIdKey(RowId), false, Row);
    });
    if (Found) ShowOnly(std::move(Row));
    FCount = -1;
}

void TTableCursor::Delete() {
    TDriverConnection& C = *FLayout.Connection;
    const TRecordBuffer Gone = FRows[FPos];
    // The next record in range order becomes current, else the one before, seeking from the
    // values the deleted record had; read inside the savepoint, so a failure undoes the delete.
    std::vector<TRecordBuffer> After, Before;
    Guarded(C, FWhere, [&] {
        TSQL Q;
        (Q << "DELETE FROM " << FLayout.Table << " WHERE " << FLayout.RowId << " = ").Bind(Variant(KeyRowId(Gone.Key)));
        RunWrite(C, Q, "Record not found: row id " + IntToStr(KeyRowId(Gone.Key)) + " was deleted or changed elsewhere");
        After = Fetch(&Gone, false, 1);
        if (After.empty()) Before = Fetch(&Gone, true, 1);
    });
    FCount = -1;
    Reset();
    if (!After.empty()) {
        PushBack(std::move(After.front()));
        FAtStart = false;
        FAtEnd = false;
        return;
    }
    FAtEnd = true;
    FAtStart = Before.empty();
    if (!Before.empty()) PushBack(std::move(Before.front()));
}

}  // namespace vcl::detail
