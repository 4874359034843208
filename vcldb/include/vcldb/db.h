// Datasets: the cursor with its state machine (inactive, browse, edit, insert), fields,
// bookmarks, editing, and the notification of the data sources linked to it. Including this
// header brings the whole data access layer but tables and queries (dbtables.h).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "vcl/classes.h"
#include "vcl/typinfo.h"
#include "vcl/events.h"
#include "vcl/variants.h"
#include "vcldb/listeners.h"
#include "vcldb/cursor.h"
#include "vcldb/dberrors.h"
#include "vcldb/fields.h"
#include "vcldb/indexdefs.h"

namespace vcl {

class TDataSource;
class TMasterDataLink;

enum TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a dataset tells its data sources, and they their links.
enum TDataEvent : std::uint8_t {
    deFieldChange,     // Info: the TField* whose value changed
    deRecordChange,    // the current record changed as a whole
    deDataSetChange,   // the records changed (opened, re-read, posted, deleted, controls enabled)
    deDataSetScroll,   // another record became current; Info: the distance, when known
    deLayoutChange,    // fields were added, removed or reordered
    deUpdateRecord,    // before posting: controls write their pending edits
    deUpdateState,     // the state changed (opened, closed, edit, insert, browse)
};

// An opaque handle of a record, made by GetBookmark and released by FreeBookmark.
using TBookmark = void*;

using TDataSetNotifyEvent = TEvent<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = TEvent<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

// Tells an operation which of the records it had written reached the database, also when a
// handler raised after the write or destroyed the dataset: every Post and Delete that wrote
// notes itself in each log open at the time, before the events that follow the write. Logs
// nest and live on the stack of the thread the datasets live on.
class TWriteLog {
public:
    struct TEntry {
        const TDataSet* DataSet;    // for comparison only: it may be gone by now
        std::uint64_t Transaction;  // the transaction it was written in, 0 when committed at once
    };
    TWriteLog();
    ~TWriteLog();
    TWriteLog(const TWriteLog&) = delete;
    TWriteLog& operator=(const TWriteLog&) = delete;

    const std::vector<TEntry>& Entries() const { return FEntries; }
    // The last write of DataSet while the log was open; null when it wrote nothing.
    const TEntry* Wrote(const TDataSet* DataSet) const;

private:
    friend class TDataSet;
    static void Note(const TDataSet* DataSet, std::uint64_t Transaction);
    std::vector<TEntry> FEntries;
    TWriteLog* FOuter;
};

class TDataSet : public TComponent {
    VCL_DECLARE_CLASS(TDataSet)
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    bool GetActive() const { return FState != dsInactive; }
    void SetActive(bool Value);
    TProperty<bool, TDataSet, &TDataSet::GetActive, &TDataSet::SetActive> Active{this};
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    // Navigation. Each posts a pending edit first (CheckBrowseMode). First re-reads the
    // records; Next at the last record and Prior at the first one set Eof or Bof and stay.
    // Next, Prior and MoveBy move from the record current when they are called: a BeforeScroll
    // handler that moves the dataset, or closes it and opens it again, makes them raise
    // EDatabaseError saying so, where the handler left the dataset.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int Distance);  // the number of records actually moved, signed
    bool Bof() const {
        Settle();
        return FBof;
    }
    bool Eof() const {
        Settle();
        return FEof;
    }
    bool IsEmpty() const;
    int RecordCount() const;

    int FieldCount() const { return Fields.Count(); }
    TFields Fields;
    TFieldDefs* const FieldDefs;
    TField* FindField(const AnsiString& FieldName) const;
    // EDatabaseError "Field 'X' not found" when there is none.
    TField* FieldByName(const AnsiString& FieldName) const;

    // A new bookmark of the current record (null on an empty dataset); its taker frees it with
    // FreeBookmark, or forgets it when the dataset is destroyed first (which frees it).
    TBookmark GetBookmark() const;
    // Makes the bookmark's record current; EDatabaseError when it is not in the current range.
    void GotoBookmark(TBookmark Bookmark);
    virtual void FreeBookmark(TBookmark Bookmark);
    // The live dataset that handed the bookmark out; null for null and for a bookmark that
    // carries its key once its dataset is gone. A bookmark in a heap block goes with its
    // dataset: its taker asks only while the dataset lives, or while it is told of its
    // destruction (Notification), when the dataset still answers for its bookmarks.
    static TDataSet* BookmarkIssuer(TBookmark Bookmark);
    bool BookmarkValid(TBookmark Bookmark) const;
    // 0 when both bookmarks name the same record (two nulls do too), else -1 or 1 in an order
    // of the bookmarks' own.
    int CompareBookmarks(TBookmark Bookmark1, TBookmark Bookmark2) const;
    // The values that the record of Bookmark holds now in Fields (fields of this dataset), as
    // stored, read without moving the dataset and without any event, also when the record is
    // outside the current range (a table reads it from the database); false when there is no
    // such record. EDatabaseError when the dataset is closed or a field is not one of its own.
    bool ReadBookmarkValues(TBookmark Bookmark, const std::vector<TField*>& Fields, std::vector<Variant>& Values) const;

    // Editing. Edit on an empty dataset inserts. Post writes the record; when the write fails
    // nothing is written and the dataset stays in its edit or insert state. Cancel drops it.
    // Edit, Post and Delete act on the record that is current when they are called: when a
    // handler of the events they raise first (BeforeEdit, BeforePost, BeforeDelete,
    // BeforeScroll, a control writing its edit) moves the dataset, closes it, or destroys it,
    // they raise EDatabaseError saying so and write nothing.
    void Edit();
    void Insert();
    // Inserts a copy of the current record, the way Insert inserts a new one (its checks and
    // events, the state dsInsert; EDatabaseError on an empty dataset). While inserting, the
    // fields read the values of the record copied; no field counts as assigned and a detail's
    // link values are not filled in. Post has the engine copy the record as it is stored at
    // that moment, every column with its exact type and bytes, but for the fields the
    // application assigned, which are written as assigned, and for a key the database assigns
    // and columns the engine generates, which the copy gets anew unless assigned. The copy is
    // then current. Only a table copies records: Post raises EDatabaseError on a query. Cancel
    // drops the copy as it drops an insert.
    void InsertCopy();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();  // posts a modified record, cancels an unmodified one
    bool Modified() const { return FModified; }
    virtual bool CanModify() const;
    // Why the dataset cannot be modified now (read-only, on a read-only database, closed),
    // empty when it can; CheckCanModify raises it.
    virtual AnsiString ReadOnlyReason() const;
    void CheckCanModify() const;
    // Re-reads the records and stays on the current one when it still exists.
    void Refresh();

    // Moves to the first record, in dataset order, whose KeyFields ("A;B") equal KeyValues (a
    // single value, or a variant array with one value per field); false and no move when
    // there is none.
    bool Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options);

    // Counted: while disabled, data sources and their links are told nothing; the last
    // EnableControls tells them once of whatever happened in between.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // The data source linking this dataset to its master: a table's MasterSource, a query's
    // DataSource; none here.
    virtual TDataSource* GetDataSource() const;
    // True when DataSource is this dataset's master link or a link further up the chain.
    bool IsLinkedTo(TDataSource* DataSource) const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    TDataSetErrorEvent OnPostError, OnDeleteError;

    // The value of a field in the current record or in the record being edited, read in place:
    // valid until the dataset moves or the field is set. EDatabaseError when closed.
    TValueRef FieldValue(int FieldNo) const {
        if (FState != dsBrowse || !FCursor) return EditedValue(FieldNo);
        Settle();
        return FCursor->Value(FieldNo);
    }
    void SetFieldValue(TField* Field, const Variant& Value);

protected:
    // Held on the stack by an operation that raises events: any handler may destroy the
    // dataset or close it, and the operation then stops instead of going on in freed memory
    // or on the cursor that closing dropped. True while the dataset exists and, when it was
    // open as the guard was made, is still open (a closed dataset has no records to go on with).
    class TAliveGuard : public TComponentGuard {
    public:
        explicit TAliveGuard(const TDataSet* DataSet)
            : TComponentGuard(const_cast<TDataSet*>(DataSet)), FWasOpen(DataSet->FCursor != nullptr) {}
        explicit operator bool() const {
            return Get() && (!FWasOpen || static_cast<const TDataSet*>(Get())->FCursor != nullptr);
        }

    private:
        bool FWasOpen;
    };

    // Opens the records: fills FieldDefs and returns the cursor. Raises on failure.
    virtual std::unique_ptr<TCursor> OpenCursor() = 0;
    // Told after the cursor is gone.
    virtual void CloseCursor();
    // Fills IndexDefs-like definitions from the database; TIndexDefs::Update calls it.
    friend class TIndexDefs;
    virtual void UpdateIndexDefs(TIndexDefs& Defs);

    TCursor* Cursor() const { return FCursor.get(); }
    // Fills the values of a record about to be inserted (a detail's link fields), before OnNewRecord.
    virtual void InitRecord(std::vector<Variant>& Values);
    // The transaction a write made just now runs in, 0 when it was committed at once.
    virtual std::uint64_t WriteTransaction() const;
    // Tells the data sources; held back while controls are disabled.
    void DataEvent(TDataEvent Event, std::intptr_t Info = 0);
    // For descendants whose master link told of a move: a pending edit is posted (unless the
    // link's values turn out the same), the data sources are told now, and the records are
    // read again when the dataset is next looked at (any navigation, a field, a bookmark, Bof,
    // Eof, an edit), from the first record of the range FollowRange then gives the cursor. A
    // dataset its master moves twice before anyone looks reads once, and one whose records
    // are gone to by bookmark reads only that record.
    void RangeChanged(TMasterDataLink& Link);
    // For descendants whose records changed underneath (all of them removed, say): the cursor
    // stands on its first record at once; Bof and Eof are set and links told.
    void RecordsChanged();
    // Gives the cursor the master's current range before the deferred read; false when it is
    // the range the cursor holds, whose records and position then stay as they are.
    virtual bool FollowRange();
    void CheckActive() const;
    // The first thing every destructor of a concrete dataset calls: detaches every data
    // source and closes without events. Nothing a handler raises on the way leaves it.
    void ShutDown();
    // How a detail runs Follow, what it does after its master link changed. When the master has
    // no dataset any more, its data source or its dataset is being destroyed (or was unlinked)
    // and this runs inside that destructor, which must not raise: the range is read at once,
    // and a Follow or a read that fails leaves the dataset closed and the error goes no
    // further. A dataset being destroyed itself does not re-read at all.
    template <class F>
    void FollowMaster(F Follow) {
        if (ComponentState().Contains(csDestroying)) return;
        if (HasMasterDataSet()) {
            Follow();
            return;
        }
        TComponentGuard Alive(this);
        try {
            Follow();
            if (Alive) Settle();
        } catch (...) {
            if (Alive) CloseQuietly();
        }
    }
    // Closes without the application's close events, telling the data sources; raises nothing.
    void CloseQuietly() noexcept;
    // Runs Change, a change of what the dataset reads, with the dataset closed, and opens it
    // again when it was open. A handler of the close that frees the dataset ends it there.
    template <class F>
    void WhileClosed(F Change) {
        const bool WasActive = GetActive();
        TComponentGuard Alive(this);
        if (WasActive) Close();
        if (!Alive) return;
        Change();
        if (WasActive) Open();
    }
    void Loaded() override;

private:
    friend class TDataSource;
    friend class TMasterDataLink;  // asks whether the master's own range is pending
    // What Edit, Post and Delete hold across the events they raise before they write.
    class TRecordHold;
    void AddDataSource(TDataSource* DataSource);
    void RemoveDataSource(TDataSource* DataSource);
    void DoOpen();
    void DoClose(bool Events);
    void BindFields();
    void SetState(TDataSetState Value);
    // Insert, and InsertCopy when Copy.
    void BeginInsert(bool Copy);
    // The end of a move: its event, then AfterScroll; Alive is the mover's guard.
    void AfterMove(bool Moved, TDataEvent Event, const TAliveGuard& Alive);
    // BeforeScroll for a move from the current record (Next, Prior, MoveBy): a handler that
    // moves the dataset, or closes it and opens it again, leaves no such record to move from,
    // and the move raises EDatabaseError with Failed and why instead. A handler that frees or
    // closes the dataset ends the move, as Alive tells.
    void ScrollFrom(const TAliveGuard& Alive, const char* Failed);
    // CheckBrowseMode inside an operation that holds Alive already.
    void CheckBrowseMode(const TAliveGuard& Alive);
    // FieldValue in any state but browsing: the record being edited.
    TValueRef EditedValue(int FieldNo) const;
    // Every reader of the records calls it first: a range its master moved is read now.
    void Settle() const {
        if (FRangePending) const_cast<TDataSet*>(this)->ReadPendingRange();
    }
    void ReadPendingRange();
    // For the operations that read the range themselves: the cursor takes a pending range
    // and answers whether it is a new one, unread.
    bool TakePendingRange();
    bool HasMasterDataSet() const;
    void CheckRequired() const;
    template <class Op>
    void CheckOperation(Op Operation, const TDataSetErrorEvent& ErrorEvent, const TRecordHold& Hold, const char* What);
    void Fire(const TDataSetNotifyEvent& E) {
        if (E.Assigned()) E(this);
    }

    std::unique_ptr<TCursor> FCursor;
    TDataSetState FState = dsInactive;
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    bool FInsertAtEnd = false;
    // In dsInsert: the record is a copy of the record whose key FEditBuffer holds.
    bool FInsertCopy = false;
    bool FStreamedActive = false;
    bool FRangePending = false;  // the master moved since the records were read
    std::uint32_t FOpenings = 0;  // counts the opens: a dataset closed and opened again differs
    TRecordBuffer FEditBuffer;
    std::vector<bool> FAssigned;
    int FDisableCount = 0;
    bool FPendingChange = false;
    bool FPendingState = false;
    TListenerList<TDataSource> FDataSources;
    // Bookmarks in heap blocks handed out and not yet freed; the destructor frees what is
    // left, so a taker that outlives the dataset only has to forget its handle. A bookmark of
    // a small key carries the key and FBookmarkTag in the handle itself and needs neither.
    // The tag is this dataset's alone while it lives (0 when every tag was taken: no bookmark
    // then carries its key).
    mutable std::unordered_set<TBookmark> FBookmarks;
    const std::uint16_t FBookmarkTag;
};

}  // namespace vcl

#include "vcldb/datasource.h"
