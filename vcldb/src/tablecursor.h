// The cursor of a table: a bounded window of records read in pages by seeking from a known
// record in index order, so that neither opening, nor going to a record by key, nor walking a
// long range reads or keeps the whole range.
#pragma once

#include <deque>

#include "sqlbuilder.h"
#include "vcldb/cursor.h"

namespace vcl::detail {

struct TOrderColumn {
    AnsiString Name;  // quoted, or the row id expression
    bool Descending = false;
    bool NotNull = false;
    int FieldNo = -1;  // where its value is in a record; -1 for the row id
};

struct TTableLayout {
    TDriverConnection* Connection = nullptr;
    AnsiString Table;  // quoted
    AnsiString RowId;  // the row id expression
    std::vector<AnsiString> Columns;  // quoted, by field number
    std::vector<bool> Renewed;        // by field number: a copy gets the engine's value (its row id alias, a generated column)
    AnsiString SelectList;            // the row id, then the columns
    std::vector<AnsiString> Range;    // quoted columns that equal the master's values
    std::vector<int> RangeFields;     // their field numbers
    std::vector<TOrderColumn> Order;  // the order within the range; ends with a unique column
    int RowIdField = -1;              // the field that is the row id under its own name, if any
    bool ReadOnly = false;
    const TDataSet* DataSet = nullptr;  // the table it reads for: walked in a read scope, in whole pages
};

// Row id -> sequence number of the records in a window: open addressing with linear probing,
// so that a walk adding and dropping one entry per record allocates nothing.
class TRowIndex {
public:
    // Empties the index and starts over with a small table (keeping the storage).
    void Clear();
    // False, and nothing changes, when RowId is there already.
    bool Insert(std::int64_t RowId, long long Seq);
    const long long* Find(std::int64_t RowId) const;
    void Erase(std::int64_t RowId);

private:
    struct TSlot {
        std::int64_t RowId = 0;
        long long Seq = 0;
        bool Used = false;
    };
    std::size_t Home(std::int64_t RowId) const;
    std::size_t Slot(std::int64_t RowId) const;  // where RowId is, or the free slot it would go to
    void Grow();

    std::vector<TSlot> FSlots;
    std::size_t FCount = 0;
};

// Rows decoded from one statement, in range order: their row ids, their values as cells (one
// row after another) and the texts of those cells.
struct TPage {
    long long First = 0;  // the sequence number of its first row in the window
    std::vector<std::int64_t> RowIds;
    std::vector<TCell> Cells;
    AnsiString Texts;

    std::size_t Rows() const { return RowIds.size(); }
    // Empties it, keeping its storage.
    void Clear() {
        RowIds.clear();
        Cells.clear();
        Texts.clear();
    }
    void EraseRow(std::size_t Row, std::size_t Columns);
    void Reverse(std::size_t Columns);
};

class TTableCursor final : public TCursor {
public:
    TTableCursor(TTableLayout Layout, std::vector<Variant> RangeValues);

    // Follows a new master record: the range changes; the caller then calls First, which
    // reads one record (the new current one) unless the range is about to be walked, or
    // SeekFresh, which reads only the record of its key.
    void SetRange(std::vector<Variant> Values) {
        FRangeValues = std::move(Values);
        FReadGeneration = 0;
        FOneRecord = true;
    }

    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prior() override;
    bool HasRecord() const override { return FAt != nullptr; }
    TValueRef Value(int FieldNo) const override {
        if (!FAt || FieldNo < 0 || static_cast<std::size_t>(FieldNo) >= FColumns) return {};
        return {FAt->Cells[FRow * FColumns + static_cast<std::size_t>(FieldNo)], FAt->Texts.data()};
    }
    TRecordKey Key() const override { return RowIdKey(FAt->RowIds[FRow]); }
    TRecordBuffer Record() const override { return RecordAt(*FAt, FRow); }
    bool Seek(const TRecordKey& Key) override;
    bool SeekFresh(const TRecordKey& Key) override;
    bool Contains(const TRecordKey& Key) override;
    bool Peek(const TRecordKey& Key, TRecordBuffer& Record) override;
    int RecordCount() override;
    bool Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options) override;
    bool CanModify() const override { return !FLayout.ReadOnly; }
    AnsiString Describe(const TRecordKey& Key) const override;
    void Update(const TRecordBuffer& Old, const TRecordBuffer& New, const std::vector<bool>& Assigned) override;
    void Insert(const TRecordBuffer& New, const std::vector<bool>& Assigned, bool AtEnd) override;
    void InsertCopy(const TRecordKey& Source, const TRecordBuffer& New, const std::vector<bool>& Assigned) override;
    void Delete() override;

private:
    void AddRange(TSQL& Q) const;
    void AddSeek(TSQL& Q, const TRecordBuffer& From, bool Backward) const;
    // The records after From (before it when Backward; from the range's start or end without
    // From), at most Limit; Short tells that there were fewer, so the range ends there.
    TPage Fetch(const TRecordBuffer* From, bool Backward, int Limit, bool& Short);
    bool FetchByKey(const TRecordKey& Key, bool InRange, TPage& Row);
    void Decode(TDriverStatement& S, TPage& P) const;
    TRecordBuffer RecordAt(const TPage& P, std::size_t Row) const;
    void Reset();
    void PushBack(TPage P);
    void PushFront(TPage P);
    void DropFront();
    void DropBack();
    void ShowOnly(TPage P);
    void Place(std::size_t Page, std::size_t Row) {
        FCur = Page;
        FRow = Row;
        FAt = &FPages[Page];
    }
    int GrowPage();

    TTableLayout FLayout;
    const std::size_t FColumns;
    std::vector<Variant> FRangeValues;
    AnsiString FWhere;  // table "name", for the messages
    // The window: pages of consecutive records, never an empty one; FRows records in all.
    std::deque<TPage> FPages;
    std::size_t FRows = 0;
    TPage FSpare;  // the last page dropped, whose storage the next page read reuses
    // Row id -> sequence number. A table's record key is always its row id, so the index
    // hashes the number, not the key's bytes.
    TRowIndex FIndex;
    // The current record: row FRow of page FCur, which is *FAt (null when the window is
    // empty). A deque keeps its elements in place as pages come and go at either end.
    std::size_t FCur = 0;
    std::size_t FRow = 0;
    const TPage* FAt = nullptr;
    bool FAtStart = true;  // the window begins at the range's first record
    bool FAtEnd = true;    // the window ends at the range's last record
    int FPageSize = 0;
    int FCount = -1;
    std::uint64_t FReadGeneration = 0;  // TReadScope's generation when First read the window
    bool FOneRecord = false;  // the next First reads one record, unless the range is walked
};

}  // namespace vcl::detail
