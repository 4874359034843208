// The table cursor: paged reading by seeking, look-up by row id, and the writes.
#include "tablecursor.h"

#include <utility>

namespace vcl::detail {

namespace {
constexpr int FirstPage = 32;
constexpr int MaxPage = 1024;
// The most records the window keeps: a walk drops those it has left behind, and going back
// past them reads them again by seeking, so a long walk holds no more than this.
constexpr std::size_t MaxWindow = 2 * MaxPage;

// One column of ORDER BY, nulls where the engine puts them, so that its indexes give the order.
AnsiString OrderTerm(const TOrderColumn& C, bool Reverse) { return C.Name + (C.Descending != Reverse ? " DESC" : " ASC"); }
}  // namespace

void TRowIndex::Clear() {
    FSlots.assign(16, TSlot{});
    FCount = 0;
}

std::size_t TRowIndex::Home(std::int64_t RowId) const {
    // Fibonacci hashing: row ids in runs spread over the table.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(RowId) * 0x9E3779B97F4A7C15ULL) >> 32) & (FSlots.size() - 1);
}

std::size_t TRowIndex::Slot(std::int64_t RowId) const {
    std::size_t I = Home(RowId);
    while (FSlots[I].Used && FSlots[I].RowId != RowId) I = (I + 1) & (FSlots.size() - 1);
    return I;
}

void TRowIndex::Grow() {
    std::vector<TSlot> Old = std::move(FSlots);
    FSlots.assign(Old.size() * 2, TSlot{});
    for (const TSlot& S : Old)
        if (S.Used) FSlots[Slot(S.RowId)] = S;
}

bool TRowIndex::Insert(std::int64_t RowId, long long Seq) {
    if (FSlots.empty()) Clear();
    if ((FCount + 1) * 2 > FSlots.size()) Grow();  // at most half full: probes stay short
    TSlot& S = FSlots[Slot(RowId)];
    if (S.Used) return false;
    S = {RowId, Seq, true};
    ++FCount;
    return true;
}

const long long* TRowIndex::Find(std::int64_t RowId) const {
    if (FSlots.empty()) return nullptr;
    const TSlot& S = FSlots[Slot(RowId)];
    return S.Used ? &S.Seq : nullptr;
}

void TRowIndex::Erase(std::int64_t RowId) {
    if (FSlots.empty()) return;
    const std::size_t Mask = FSlots.size() - 1;
    std::size_t Hole = Slot(RowId);
    if (!FSlots[Hole].Used) return;
    FSlots[Hole].Used = false;
    --FCount;
    // Close the hole: an entry further on whose home is not between the hole and itself moves
    // into it, so that every entry stays reachable from its home without tombstones.
    for (std::size_t I = (Hole + 1) & Mask; FSlots[I].Used; I = (I + 1) & Mask) {
        const std::size_t H = Home(FSlots[I].RowId);
        const bool Reachable = Hole <= I ? (Hole < H && H <= I) : (Hole < H || H <= I);
        if (Reachable) continue;
        FSlots[Hole] = FSlots[I];
        FSlots[I].Used = false;
        Hole = I;
    }
}

TTableCursor::TTableCursor(TTableLayout Layout, std::vector<Variant> RangeValues)
    : FLayout(std::move(Layout)), FRangeValues(std::move(RangeValues)), FWhere("table " + FLayout.Table) {}

AnsiString TTableCursor::Describe(const TRecordKey& Key) const {
    return FWhere + (Key.size() == sizeof(std::int64_t) ? ", row id " + IntToStr(KeyRowId(Key)) : AnsiString());
}

void TTableCursor::AddRange(TSQL& Q) const {
    if (FLayout.Range.empty()) {
        Q << "TRUE";
        return;
    }
    for (std::size_t I = 0; I < FLayout.Range.size(); ++I) {
        if (I) Q << " AND ";
        Q << FLayout.Range[I] << " = ";
        Q.Bind(I < FRangeValues.size() ? FRangeValues[I] : Variant::Null());
    }
}

// The records after From in range order (before it when Backward), as an OR of prefixes:
// (a > x) OR (a = x AND b > y) ... with the engine's order of nulls: smaller than any value
// (SQLite) or larger (PostgreSQL).
void TTableCursor::AddSeek(TSQL& Q, const TRecordBuffer& From, bool Backward) const {
    const bool NullsLarge = FLayout.Connection->NullsSortLarge();
    Q << " AND (";
    bool AnyTerm = false;
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I) {
        const TOrderColumn& C = FLayout.Order[I];
        const Variant V = C.FieldNo < 0 ? Variant(KeyRowId(From.Key)) : From.Values[static_cast<std::size_t>(C.FieldNo)];
        const bool Null = V.IsNull() || V.IsEmpty();
        const bool After = Backward == C.Descending;  // larger values come next
        const bool TowardNulls = After == NullsLarge;
        // Nothing is beyond null, so no record comes after it in this column.
        if (TowardNulls && Null) continue;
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
        const char* Op = After ? " > " : " < ";
        if (Null)
            Q << C.Name << " IS NOT NULL";
        else if (C.NotNull || !TowardNulls)
            (Q << C.Name << Op).Bind(V);
        else
            (Q << "(" << C.Name << Op).Bind(V) << " OR " << C.Name << " IS NULL)";
        Q << ")";
    }
    if (!AnyTerm) Q << "FALSE";
    Q << ")";
    // The bound every term implies on the first column, which an index can seek to: without
    // it a server reads the range from its start up to From on every page.
    const TOrderColumn& C = FLayout.Order.front();
    const Variant V = C.FieldNo < 0 ? Variant(KeyRowId(From.Key)) : From.Values[static_cast<std::size_t>(C.FieldNo)];
    const bool After = Backward == C.Descending;
    if (!V.IsNull() && !V.IsEmpty() && (C.NotNull || After != NullsLarge)) (Q << " AND " << C.Name << (After ? " >= " : " <= ")).Bind(V);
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
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I) Q << (I ? ", " : "") << OrderTerm(FLayout.Order[I], Backward);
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
    FReadGeneration = 0;
    FRows.clear();
    FIndex.Clear();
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
    if (!FIndex.Insert(KeyRowId(R.Key), FBase + static_cast<long long>(FRows.size()))) return;
    FRows.push_back(std::move(R));
}

void TTableCursor::PushFront(TRecordBuffer R) {
    if (!FIndex.Insert(KeyRowId(R.Key), FBase - 1)) return;
    --FBase;
    FRows.push_front(std::move(R));
    ++FPos;
}

void TTableCursor::DropFront() {
    FIndex.Erase(KeyRowId(FRows.front().Key));
    FRows.pop_front();
    ++FBase;
    --FPos;
    FAtStart = false;
}

void TTableCursor::DropBack() {
    FIndex.Erase(KeyRowId(FRows.back().Key));
    FRows.pop_back();
    FAtEnd = false;
}

void TTableCursor::ShowOnly(TRecordBuffer R) {
    Reset();
    PushBack(std::move(R));
    FAtStart = FAtEnd = false;
}

bool TTableCursor::First() {
    // Read from the range's start a moment ago in the same operation, nothing written since:
    // reading again would give the same records.
    if (FReadGeneration && FReadGeneration == TReadScope::Generation() && FAtStart) {
        FPos = 0;
        return !FRows.empty();
    }
    const bool OneRecord = std::exchange(FOneRecord, false);
    Reset();
    FCount = -1;
    // A range walked to its end in one operation is read in whole pages from the start.
    const bool Walked = TReadScope::Walks(FLayout.DataSet);
    if (Walked) FPage = MaxPage;
    const int Limit = OneRecord && !Walked ? 1 : GrowPage();
    std::vector<TRecordBuffer> Rows = Fetch(nullptr, false, Limit);
    FReadGeneration = TReadScope::Generation();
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
        while (FRows.size() > MaxWindow && FPos > 0) DropFront();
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
        while (FRows.size() > MaxWindow && FPos + 1 < FRows.size()) DropBack();
    }
    --FPos;
    return true;
}

bool TTableCursor::Seek(const TRecordKey& Key) {
    if (Key.size() != sizeof(std::int64_t)) return false;  // not a row id: no record of this table
    if (const long long* Seq = FIndex.Find(KeyRowId(Key))) {
        FPos = static_cast<std::size_t>(*Seq - FBase);
        return true;
    }
    TRecordBuffer Row;
    if (!FetchByKey(Key, true, Row)) return false;
    ShowOnly(std::move(Row));
    return true;
}

bool TTableCursor::SeekFresh(const TRecordKey& Key) {
    // The window still holds the old range's records: none of them may answer.
    const bool OneRecord = std::exchange(FOneRecord, false);
    Reset();
    FCount = -1;
    FAtStart = FAtEnd = false;
    if (Seek(Key)) return true;
    FOneRecord = OneRecord;
    First();
    return false;
}

bool TTableCursor::Contains(const TRecordKey& Key) {
    if (Key.size() != sizeof(std::int64_t)) return false;
    if (FIndex.Find(KeyRowId(Key))) return true;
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
            Q << (NoCase ? "lower(substr(CAST(" : "(substr(CAST(") << C << " AS TEXT), 1, length(";
            Q.Bind(Text) << "))) = " << (NoCase ? "lower(" : "(");
            Q.Bind(Text) << ")";
        } else if (NoCase && V.VarType() == varString) {
            (Q << "lower(" << C << ") = lower(").Bind(V) << ")";
        } else {
            (Q << C << " = ").Bind(V);
        }
    }
    Q << " ORDER BY ";
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I)
        Q << (I ? ", " : "") << OrderTerm(FLayout.Order[I], false);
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
        const std::int64_t RowId = InsertAssigned(C, FLayout.Table, FLayout.Columns, New, Assigned, FLayout.RowId);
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
