// The record cursor behind a dataset: the records of its current range in their order, a
// current position, look-up by record key, and the writes. Each kind of dataset has its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/sets.h"
#include "vcl/variants.h"
#include "vcldb/valueref.h"

namespace vcl {

enum TLocateOption : std::uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption, std::uint8_t>;

// The key of a record: opaque bytes that identify it within its table (for instance its row
// id), independent of its position, so that it survives re-reads.
using TRecordKey = std::string;

struct TRecordBuffer {
    std::vector<Variant> Values;  // one per field, by field number
    TRecordKey Key;
};

class TCursor {
public:
    virtual ~TCursor();

    // Positioning. First and Last answer false only when the range is empty; Next and Prior
    // answer false at the end and leave the position where it was. First reads the range
    // afresh, so records written elsewhere show up.
    virtual bool First() = 0;
    virtual bool Last() = 0;
    virtual bool Next() = 0;
    virtual bool Prior() = 0;
    // Whether there is a current record: false only when the range is empty.
    virtual bool HasRecord() const = 0;
    // A value of the current record by field number (null beyond its values), read where the
    // cursor keeps it: valid until the cursor moves or writes.
    virtual TValueRef Value(int FieldNo) const = 0;
    // The key of the current record, and a copy of it to edit; only while HasRecord.
    virtual TRecordKey Key() const = 0;
    virtual TRecordBuffer Record() const = 0;
    // Makes the record of Key current when it is in the range, without walking the range;
    // false otherwise, and the position is unchanged.
    virtual bool Seek(const TRecordKey& Key) = 0;
    virtual bool Contains(const TRecordKey& Key) = 0;
    // The record of Key as the cursor's source holds it now, whether or not it is in the range,
    // without moving; false when there is no such record. By default it is looked up in the
    // range (and the position restored).
    virtual bool Peek(const TRecordKey& Key, TRecordBuffer& Record);
    // Seek in a range none of whose records were read since it changed: false when Key is not
    // in it, and the cursor then stands on the range's first record. By default the range is
    // read first.
    virtual bool SeekFresh(const TRecordKey& Key);
    virtual int RecordCount() = 0;

    // Finds the first record of the range, in range order, whose fields (by field number)
    // match Values; false when there is none (the position is then unchanged).
    virtual bool Locate(const std::vector<int>& Fields, const std::vector<Variant>& Values, TLocateOptions Options);

    virtual bool CanModify() const = 0;
    // What a message names for the record of Key, e.g. table "orders", row id 7; empty when
    // there is nothing to tell.
    virtual AnsiString Describe(const TRecordKey& Key) const;
    // The writes. On failure they raise EDatabaseError and have written nothing. After a write
    // the written record is current; after a delete the next one, else the one before.
    // Assigned tells which values of Values the application gave.
    virtual void Update(const TRecordBuffer& Old, const TRecordBuffer& New, const std::vector<bool>& Assigned) = 0;
    virtual void Insert(const TRecordBuffer& New, const std::vector<bool>& Assigned, bool AtEnd) = 0;
    // Inserts a copy of the record of Source that the engine makes from the record as it is
    // stored when the statement runs, so that every value keeps its exact type and bytes: the
    // values of New that Assigned marks are written instead of the source's, and a key the
    // database assigns (a row id alias) and columns the engine generates get new values
    // unless assigned. The copy is then current. By default EDatabaseError: a cursor that
    // does not write to one table of its own (a query's) cannot copy its records.
    virtual void InsertCopy(const TRecordKey& Source, const TRecordBuffer& New, const std::vector<bool>& Assigned);
    virtual void Delete() = 0;
};

// The base of cursors that keep each record of their range as a buffer of variants.
class TBufferCursor : public TCursor {
public:
    // The current record; null when the range is empty.
    virtual const TRecordBuffer* Current() const = 0;
    bool HasRecord() const override { return Current() != nullptr; }
    TValueRef Value(int FieldNo) const override;
    TRecordKey Key() const override { return Current()->Key; }
    TRecordBuffer Record() const override { return *Current(); }
};

class TDataSet;

// One user operation (expanding a node, say) reads a range once. While a TReadScope is open
// (scopes nest), a cursor may answer First from the records it has just read from the start
// of the same range, provided nothing was written through any connection of the process
// since; outside a scope every First reads. Drivers call NoteWrite before each statement that
// may write.
class TReadScope {
public:
    // Walked: the dataset the operation walks from its first record to its end, if any.
    explicit TReadScope(const TDataSet* Walked = nullptr);
    ~TReadScope();
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

    // Zero outside a scope; inside one, a value that changes with every write and with every
    // outermost scope, so that records read under one value are current while it lasts.
    static std::uint64_t Generation();
    // True when an open scope walks DataSet: its range is worth reading in whole pages.
    static bool Walks(const TDataSet* DataSet);

private:
    const TDataSet* FOuterWalked;
};
void NoteWrite();

// True when the field value A matches the search value B under Options (used by Locate).
bool LocateMatches(const Variant& A, const Variant& B, TLocateOptions Options);

}  // namespace vcl
