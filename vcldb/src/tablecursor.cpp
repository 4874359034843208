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

void TPage::EraseRow(std::size_t Row, std::size_t Columns) {
    RowIds.erase(RowIds.begin() + static_cast<std::ptrdiff_t>(Row));
    const auto At = Cells.begin() + static_cast<std::ptrdiff_t>(Row * Columns);
    Cells.erase(At, At + static_cast<std::ptrdiff_t>(Columns));
}

void TPage::Reverse(std::size_t Columns) {
    for (std::size_t I = 0, J = Rows(); I + 1 < J; ++I) {
        --J;
        std::swap(RowIds[I], RowIds[J]);
        std::swap_ranges(Cells.begin() + static_cast<std::ptrdiff_t>(I * Columns),
                         Cells.begin() + static_cast<std::ptrdiff_t>((I + 1) * Columns),
                         Cells.begin() + static_cast<std::ptrdiff_t>(J * Columns));
    }
}

TTableCursor::TTableCursor(TTableLayout Layout, std::vector<Variant> RangeValues)
    : FLayout(std::move(Layout)),
      FColumns(FLayout.Columns.size()),
      FRangeValues(std::move(RangeValues)),
      FWhere("table " + FLayout.Table) {}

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
    // The bound every term implies on the first column, which an index can seek to through
    // the OR of several terms: without it a server reads the range from its start up to From
    // on every page. A single term is that bound already.
    if (FLayout.Order.size() == 1) return;
    const TOrderColumn& C = FLayout.Order.front();
    const Variant V = C.FieldNo < 0 ? Variant(KeyRowId(From.Key)) : From.Values[static_cast<std::size_t>(C.FieldNo)];
    const bool After = Backward == C.Descending;
    if (!V.IsNull() && !V.IsEmpty() && (C.NotNull || After != NullsLarge)) (Q << " AND " << C.Name << (After ? " >= " : " <= ")).Bind(V);
}

void TTableCursor::Decode(TDriverStatement& S, TPage& P) const {
    const std::int64_t RowId = S.Int64(0);
    P.RowIds.push_back(RowId);
    for (std::size_t I = 0; I < FColumns; ++I) {
        // The row id under its own name is the number just read.
        if (static_cast<int>(I) == FLayout.RowIdField) {
            TCell C;
            C.Type = varInt64;
            C.Int = RowId;
            P.Cells.push_back(C);
        } else {
            P.Cells.push_back(S.Cell(static_cast<int>(I) + 1, P.Texts));
        }
    }
}

TRecordBuffer TTableCursor::RecordAt(const TPage& P, std::size_t Row) const {
    TRecordBuffer R;
    R.Key = RowIdKey(P.RowIds[Row]);
    R.Values.reserve(FColumns);
    for (std::size_t I = 0; I < FColumns; ++I)
        R.Values.push_back(TValueRef(P.Cells[Row * FColumns + I], P.Texts.data()).ToVariant());
    return R;
}

TPage TTableCursor::Fetch(const TRecordBuffer* From, bool Backward, int Limit, bool& Short) {
    TSQL Q;
    Q << "SELECT " << FLayout.SelectList << " FROM " << FLayout.Table << " WHERE ";
    AddRange(Q);
    if (From) AddSeek(Q, *From, Backward);
    Q << " ORDER BY ";
    for (std::size_t I = 0; I < FLayout.Order.size(); ++I) Q << (I ? ", " : "") << OrderTerm(FLayout.Order[I], Backward);
    Q << " LIMIT ";
    Q.Bind(Variant(Limit));
    TPage P = Naming(FWhere, [&] {
        TStatementHandle S = Q.Prepare(*FLayout.Connection);
        // The storage of the last page dropped, so that a long walk allocates no more.
        TPage Rows = std::exchange(FSpare, TPage());
        Rows.Clear();
        Rows.RowIds.reserve(static_cast<std::size_t>(Limit));
        Rows.Cells.reserve(static_cast<std::size_t>(Limit) * FColumns);
        while (S->Step()) Decode(*S, Rows);
        return Rows;
    });
    Short = static_cast<int>(P.Rows()) < Limit;
    if (Backward) P.Reverse(FColumns);
    return P;
}

bool TTableCursor::FetchByKey(const TRecordKey& Key, bool InRange, TPage& Row) {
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
        Row = TPage();
        Decode(*S, Row);
        return true;
    });
}

void TTableCursor::Reset() {
    FReadGeneration = 0;
    FPages.clear();
    FRows = 0;
    FIndex.Clear();
    FCur = FRow = 0;
    FAt = nullptr;
    FPageSize = FirstPage;
}

int TTableCursor::GrowPage() {
    const int P = FPageSize;
    FPageSize = std::min(FPageSize * 2, MaxPage);
    return P;
}

// A record already in the window (its order values changed under us) is not taken twice.
void TTableCursor::PushBack(TPage P) {
    P.First = FPages.empty() ? 0 : FPages.back().First + static_cast<long long>(FPages.back().Rows());
    for (std::size_t R = 0; R < P.Rows();)
        if (FIndex.Insert(P.RowIds[R], P.First + static_cast<long long>(R)))
            ++R;
        else
            P.EraseRow(R, FColumns);
    if (P.Rows() == 0) return;
    FRows += P.Rows();
    FPages.push_back(std::move(P));
    if (!FAt) Place(0, 0);
}

void TTableCursor::PushFront(TPage P) {
    for (std::size_t R = 0; R < P.Rows();)
        if (FIndex.Find(P.RowIds[R]))
            P.EraseRow(R, FColumns);
        else
            ++R;
    if (P.Rows() == 0) return;
    P.First = (FPages.empty() ? 0 : FPages.front().First) - static_cast<long long>(P.Rows());
    for (std::size_t R = 0; R < P.Rows(); ++R) FIndex.Insert(P.RowIds[R], P.First + static_cast<long long>(R));
    FRows += P.Rows();
    FPages.push_front(std::move(P));
    if (FAt)
        ++FCur;
    else
        Place(0, 0);
}

void TTableCursor::DropFront() {
    for (std::int64_t RowId : FPages.front().RowIds) FIndex.Erase(RowId);
    FRows -= FPages.front().Rows();
    FSpare = std::move(FPages.front());
    FPages.pop_front();
    --FCur;
    FAtStart = false;
}

void TTableCursor::DropBack() {
    for (std::int64_t RowId : FPages.back().RowIds) FIndex.Erase(RowId);
    FRows -= FPages.back().Rows();
    FSpare = std::move(FPages.back());
    FPages.pop_back();
    FAtEnd = false;
}

void TTableCursor::ShowOnly(TPage P) {
    Reset();
    PushBack(std::move(P));
    FAtStart = FAtEnd = false;
}

bool TTableCursor::First() {
    // Read from the range's start a moment ago in the same operation, nothing written since:
    // reading again would give the same records.
    if (FReadGeneration && FReadGeneration == TReadScope::Generation() && FAtStart) {
        if (FAt) Place(0, 0);
        return FAt != nullptr;
    }
    const bool OneRecord = std::exchange(FOneRecord, false);
    Reset();
    FCount = -1;
    // A range walked to its end in one operation is read in whole pages from the start.
    const bool Walked = TReadScope::Walks(FLayout.DataSet);
    if (Walked) FPageSize = MaxPage;
    const int Limit = OneRecord && !Walked ? 1 : GrowPage();
    bool Short = false;
    TPage P = Fetch(nullptr, false, Limit, Short);
    FReadGeneration = TReadScope::Generation();
    FAtStart = true;
    FAtEnd = Short;
    PushBack(std::move(P));
    return FAt != nullptr;
}

bool TTableCursor::Last() {
    Reset();
    FCount = -1;
    const int Limit = GrowPage();
    bool Short = false;
    TPage P = Fetch(nullptr, true, Limit, Short);
    FAtEnd = true;
    FAtStart = Short;
    PushFront(std::move(P));
    if (!FAt) return false;
    Place(FPages.size() - 1, FPages.back().Rows() - 1);
    return true;
}

bool TTableCursor::Next() {
    if (!FAt) return false;
    if (FRow + 1 < FAt->Rows()) {
        ++FRow;
        return true;
    }
    if (FCur + 1 == FPages.size()) {
        if (FAtEnd) return false;
        const int Limit = GrowPage();
        bool Short = false;
        const TRecordBuffer From = RecordAt(FPages.back(), FPages.back().Rows() - 1);
        TPage P = Fetch(&From, false, Limit, Short);
        if (Short) FAtEnd = true;
        PushBack(std::move(P));
        if (FCur + 1 == FPages.size()) return false;
    }
    Place(FCur + 1, 0);
    while (FRows > MaxWindow && FCur > 0) DropFront();
    return true;
}

bool TTableCursor::Prior() {
    if (!FAt) return false;
    if (FRow > 0) {
        --FRow;
        return true;
    }
    if (FCur == 0) {
        if (FAtStart) return false;
        const int Limit = GrowPage();
        bool Short = false;
        const TRecordBuffer From = RecordAt(FPages.front(), 0);
        TPage P = Fetch(&From, true, Limit, Short);
        if (Short) FAtStart = true;
        PushFront(std::move(P));
        if (FCur == 0) return false;
    }
    Place(FCur - 1, FPages[FCur - 1].Rows() - 1);
    while (FRows > MaxWindow && FCur + 1 < FPages.size()) DropBack();
    return true;
}

bool TTableCursor::Seek(const TRecordKey& Key) {
    if (Key.size() != sizeof(std::int64_t)) return false;  // not a row id: no record of this table
    if (const long long* Seq = FIndex.Find(KeyRowId(Key))) {
        for (std::size_t I = 0; I < FPages.size(); ++I)
            if (*Seq < FPages[I].First + static_cast<long long>(FPages[I].Rows())) {
                Place(I, static_cast<std::size_t>(*Seq - FPages[I].First));
                return true;
            }
    }
    TPage Row;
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
    TPage Row;
    return FetchByKey(Key, true, Row);
}

bool TTableCursor::Peek(const TRecordKey& Key, TRecordBuffer& Record) {
    TPage Row;
    if (Key.size() != sizeof(std::int64_t) || !FetchByKey(Key, false, Row)) return false;
    Record = RecordAt(Row, 0);
    return true;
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
    TPage Row;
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
    TPage Row;
    bool Found = false;
    Guarded(C, FWhere, [&] {
        const std::int64_t RowId = InsertAssigned(C, FLayout.Table, FLayout.Columns, New, Assigned, FLayout.RowId);
        Found = FetchByKey(RowIdKey(RowId), false, Row);
    });
    if (Found) ShowOnly(std::move(Row));
    FCount = -1;
}

void TTableCursor::InsertCopy(const TRecordKey& Source, const TRecordBuffer& New, const std::vector<bool>& Assigned) {
    TDriverConnection& C = *FLayout.Connection;
    TPage Row;
    bool Found = false;
    Guarded(C, FWhere, [&] {
        const std::int64_t RowId = InsertCopied(C, FLayout.Table, FLayout.Columns, FLayout.Renewed, KeyRowId(Source), New,
                                                Assigned, FLayout.RowId);
        Found = FetchByKey(RowIdKey(RowId), false, Row);
    });
    if (Found) ShowOnly(std::move(Row));
    FCount = -1;
}

void TTableCursor::Delete() {
    TDriverConnection& C = *FLayout.Connection;
    const TRecordBuffer Gone = Record();
    // The next record in range order becomes current, else the one before, seeking from the
    // values the deleted record had; read inside the savepoint, so a failure undoes the delete.
    TPage After, Before;
    Guarded(C, FWhere, [&] {
        TSQL Q;
        (Q << "DELETE FROM " << FLayout.Table << " WHERE " << FLayout.RowId << " = ").Bind(Variant(KeyRowId(Gone.Key)));
        RunWrite(C, Q, "Record not found: row id " + IntToStr(KeyRowId(Gone.Key)) + " was deleted or changed elsewhere");
        bool Short = false;
        After = Fetch(&Gone, false, 1, Short);
        if (After.Rows() == 0) Before = Fetch(&Gone, true, 1, Short);
    });
    FCount = -1;
    Reset();
    if (After.Rows()) {
        PushBack(std::move(After));
        FAtStart = false;
        FAtEnd = false;
        return;
    }
    FAtEnd = true;
    FAtStart = Before.Rows() == 0;
    PushBack(std::move(Before));
}

}  // namespace vcl::detail
