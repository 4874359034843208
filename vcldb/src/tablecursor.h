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
    const TRecordBuffer* Current() const override { return FRows.empty() ? nullptr : &FRows[FPos]; }
    bool Seek(const TRecordKey& Key) override;
    bool SeekFresh(const TRecordKey& Key) override;
    bool Contains(const TRecordKey& Key) override;
    int RecordCount() override;
    bool Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options) override;
    bool CanModify() const override { return !FLayout.ReadOnly; }
    AnsiString Describe(const TRecordKey& Key) const override;
    void Update(const TRecordBuffer& Old, const TRecordBuffer& New, const std::vector<bool>& Assigned) override;
    void Insert(const TRecordBuffer& New, const std::vector<bool>& Assigned, bool AtEnd) override;
    void Delete() override;

private:
    void AddRange(TSQL& Q) const;
    void AddSeek(TSQL& Q, const TRecordBuffer& From, bool Backward) const;
    std::vector<TRecordBuffer> Fetch(const TRecordBuffer* From, bool Backward, int Limit);
    bool FetchByKey(const TRecordKey& Key, bool InRange, TRecordBuffer& Row);
    TRecordBuffer Decode(TDriverStatement& S) const;
    void Reset();
    void PushBack(TRecordBuffer R);
    void PushFront(TRecordBuffer R);
    void DropFront();
    void DropBack();
    void ShowOnly(TRecordBuffer R);
    int GrowPage();

    TTableLayout FLayout;
    std::vector<Variant> FRangeValues;
    AnsiString FWhere;  // table "name", for the messages
    std::deque<TRecordBuffer> FRows;
    // Row id -> sequence number; FRows[0] is FBase. A table's record key is always its row id,
    // so the index hashes the number, not the key's bytes.
    TRowIndex FIndex;
    long long FBase = 0;
    std::size_t FPos = 0;
    bool FAtStart = true;  // the window begins at the range's first record
    bool FAtEnd = true;    // the window ends at the range's last record
    int FPage = 0;
    int FCount = -1;
    std::uint64_t FReadGeneration = 0;  // TReadScope's generation when First read the window
    bool FOneRecord = false;  // the next First reads one record, unless the range is walked
};

}  // namespace vcl::detail
