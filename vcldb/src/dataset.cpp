// The dataset: its state machine, navigation, editing, bookmarks, and the first stage of the
// dispatcher of data events, with the counted holding back of events while controls are disabled.
#include "vcldb/db.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace vcl {

namespace {

// What a TBookmark points to when its key does not fit in the handle. The magic value catches
// handles that are not bookmarks.
struct TBookmarkData {
    static constexpr std::uint32_t Magic = 0x424b4d31;
    std::uint32_t Tag = Magic;
    TDataSet* Issuer;
    TRecordKey Key;
};

// A key of 8 bytes whose value fits in 48 bits (a table's row id, as a rule) travels in the
// handle: bit 0 set, which no heap block has, the issuing dataset's tag in bits 1 to 15 and
// the key in bits 16 to 63. Such a bookmark costs no heap and nothing to free.
static_assert(sizeof(TBookmark) == sizeof(std::uint64_t), "bookmarks carry 64 bits");
constexpr std::uint64_t InHandle = 1;
constexpr int TagBits = 15, KeyShift = 16;
constexpr unsigned TagCount = 1u << TagBits;

// The live dataset of each tag, so that a bookmark tells who issued it. Tag 0 is nobody's: a
// dataset gets it only when every other tag is taken, and then hands out heap blocks alone.
std::atomic<TDataSet*> Issuers[TagCount];

// A free tag, taken in turn, so that a tag comes back into use as late as possible.
std::uint16_t TakeBookmarkTag(TDataSet* D) {
    static std::atomic<unsigned> Last{0};
    for (unsigned Tries = 1; Tries < TagCount; ++Tries) {
        const auto Tag = static_cast<std::uint16_t>(Last.fetch_add(1) % (TagCount - 1) + 1);
        TDataSet* Free = nullptr;
        if (Issuers[Tag].compare_exchange_strong(Free, D)) return Tag;
    }
    return 0;
}

bool CarriesKey(TBookmark B) { return reinterpret_cast<std::uintptr_t>(B) & InHandle; }
std::uint16_t HandleTag(TBookmark B) {
    return static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(B) >> 1) & ((1u << TagBits) - 1));
}

TBookmark EncodeKey(const TRecordKey& Key, std::uint16_t Tag) {
    if (Tag == 0 || Key.size() != sizeof(std::uint64_t)) return nullptr;
    std::uint64_t V;
    std::memcpy(&V, Key.data(), sizeof V);
    if (V >> (64 - KeyShift)) return nullptr;
    return reinterpret_cast<TBookmark>(static_cast<std::uintptr_t>(V << KeyShift | std::uint64_t{Tag} << 1 | InHandle));
}

// The block of a bookmark that does not carry its key; raises for a handle that is not one.
const TBookmarkData& BookmarkBlock(TBookmark B) {
    const auto* D = static_cast<const TBookmarkData*>(B);
    if (D->Tag != TBookmarkData::Magic) DatabaseError("Invalid bookmark");
    return *D;
}

// The key of a bookmark; raises for a handle that is not one.
TRecordKey BookmarkKey(TBookmark B) {
    if (CarriesKey(B)) {
        const std::uint64_t V = reinterpret_cast<std::uintptr_t>(B) >> KeyShift;
        return TRecordKey(reinterpret_cast<const char*>(&V), sizeof V);
    }
    return BookmarkBlock(B).Key;
}

}  // namespace

namespace {
TWriteLog* InnermostWriteLog = nullptr;

AnsiString NameOf(const TDataSet* D) { return D->GetName().empty() ? AnsiString("the dataset") : "dataset " + D->GetName(); }
}  // namespace

TWriteLog::TWriteLog() : FOuter(InnermostWriteLog) { InnermostWriteLog = this; }

TWriteLog::~TWriteLog() { InnermostWriteLog = FOuter; }

const TWriteLog::TEntry* TWriteLog::Wrote(const TDataSet* DataSet) const {
    for (auto It = FEntries.rbegin(); It != FEntries.rend(); ++It)
        if (It->DataSet == DataSet) return &*It;
    return nullptr;
}

void TWriteLog::Note(const TDataSet* DataSet, std::uint64_t Transaction) {
    for (TWriteLog* L = InnermostWriteLog; L; L = L->FOuter) L->FEntries.push_back({DataSet, Transaction});
}

// The record an edit, a post or a delete was called on, in the open of the dataset and the
// state it was called in. Handlers of the events raised before the write may move the dataset
// (a master moved, a record gone to), close it and open it again, or free it; the write then
// acts on nothing rather than on whatever is current by then.
class TDataSet::TRecordHold {
public:
    TRecordHold(TDataSet* D, TRecordKey Key)
        : FAlive(D), FDataSet(D), FOpening(D->FOpenings), FState(D->FState), FKey(std::move(Key)) {}
    // Raises EDatabaseError unless the dataset still stands where it stood; What is the write
    // ("deleted", "posted", "edited").
    void Check(const char* What) const {
        if (!FAlive) DatabaseError(AnsiString("The dataset was destroyed by a handler before the record could be ") + What);
        CheckPlace("The record could not be ", What);
    }
    // The same for a move from the record (Next, Prior, MoveBy), Failed telling what could not
    // be done; a destroyed dataset is the mover's to tell.
    void CheckMove(const char* Failed) const { CheckPlace(Failed, ""); }

private:
    void CheckPlace(const char* Lead, const char* What) const {
        TDataSet* D = FDataSet;
        auto Fail = [&](const char* Why) { DatabaseError(AnsiString(Lead) + What + ": " + NameOf(D) + Why); };
        if (!D->FCursor || D->FOpenings != FOpening) Fail(" was closed by a handler");
        if (D->FState != FState) Fail(" changed its state in a handler");
        if (FKey.empty()) return;  // a new record: no place to keep
        D->Settle();
        if (!D->FCursor->HasRecord() || D->FCursor->Key() != FKey) Fail(" was moved to another record by a handler");
    }

    TComponentGuard FAlive;
    TDataSet* FDataSet;
    std::uint32_t FOpening;
    TDataSetState FState;
    TRecordKey FKey;
};

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FieldDefs(new TFieldDefs), FBookmarkTag(TakeBookmarkTag(this)) {}

TDataSet::~TDataSet() {
    ShutDown();
    for (TBookmark B : FBookmarks) delete static_cast<TBookmarkData*>(B);
    if (FBookmarkTag) Issuers[FBookmarkTag].store(nullptr);
    // Fields are owned components, but they must go while the field list still exists.
    while (!Fields.FList.empty()) delete Fields.FList.back();
    delete FieldDefs;
}

void TDataSet::ShutDown() {
    Destroying();
    ForgetGuards();
    // Each source leaves the list before it tells its links, so a handler that raises while
    // told cannot stop the loop.
    while (TDataSource* DS = FDataSources.TakeLast()) {
        try {
            DS->SetDataSet(nullptr);
        } catch (...) {
        }
    }
    if (FCursor) DoClose(false);
    // Told while the bookmarks are still this dataset's, so that their takers can tell which
    // ones came from here (BookmarkIssuer) and forget them.
    SendFreeNotifications();
}

void TDataSet::CloseQuietly() noexcept {
    try {
        if (FCursor) DoClose(false);
        DataEvent(deUpdateState);
    } catch (...) {
    }
}

bool TDataSet::HasMasterDataSet() const {
    const TDataSource* M = GetDataSource();
    return M && M->GetDataSet();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) {
        FStreamedActive = false;
        Open();
    }
}

void TDataSet::SetActive(bool Value) {
    if (ComponentState().Contains(csLoading)) {
        FStreamedActive = Value;
        return;
    }
    if (Value == GetActive()) return;
    if (Value)
        DoOpen();
    else
        DoClose(true);
}

void TDataSet::DoOpen() {
    {
        TAliveGuard Alive(this);
        Fire(BeforeOpen);
        // A handler that freed the dataset, or opened it itself, leaves nothing to open.
        if (!Alive || FCursor) return;
    }
    try {
        FCursor = OpenCursor();
        BindFields();
    } catch (...) {
        FCursor.reset();
        CloseCursor();
        throw;
    }
    TAliveGuard Alive(this);  // open from here: a handler that closes it ends the open too
    FRangePending = false;
    ++FOpenings;
    FBof = true;
    FEof = !FCursor->HasRecord();
    FModified = false;
    SetState(dsBrowse);
    if (!Alive) return;
    Fire(AfterOpen);
    if (Alive) Fire(AfterScroll);
}

void TDataSet::DoClose(bool Events) {
    // Only the dataset's existence is held: it is closed on the way by design.
    TComponentGuard Alive(this);
    if (Events) Fire(BeforeClose);
    if (!Alive || !FCursor) return;  // freed, or closed by the handler itself
    FCursor.reset();
    FRangePending = false;
    FEditBuffer = TRecordBuffer();
    FModified = false;
    CloseCursor();
    FBof = FEof = true;
    if (Events)
        SetState(dsInactive);
    else
        FState = dsInactive;
    if (Events && Alive) Fire(AfterClose);
}

void TDataSet::CloseCursor() {}

void TDataSet::UpdateIndexDefs(TIndexDefs&) {}

void TDataSet::InitRecord(std::vector<Variant>&) {}

std::uint64_t TDataSet::WriteTransaction() const { return 0; }

// Fields are kept across Close and Open when the definitions still have them, so that what the
// application set on a field (Visible, Tag, DisplayLabel) stays.
void TDataSet::BindFields() {
    std::vector<TField*> Old = Fields.FList;
    std::vector<TField*> New;
    for (int I = 0; I < FieldDefs->Count(); ++I) {
        const TFieldDef& D = FieldDefs->Items(I);
        TField* F = nullptr;
        for (TField*& O : Old)
            if (O && SameText(O->FieldName(), D.Name()) && O->DataType() == D.DataType()) {
                F = O;
                O = nullptr;
                break;
            }
        if (!F) {
            F = CreateField(this, D.DataType());
            F->FFieldName = D.Name();
            F->SetReadOnly(D.ReadOnly() || D.DataType() == ftAutoInc);
            F->SetRequired(D.Required());
            F->SetSize(D.Size());
        }
        F->FDataSet = this;
        F->FFieldNo = I;
        New.push_back(F);
    }
    Fields.FList = New;
    Fields.Changed();
    for (TField* O : Old)
        if (O) {
            O->FDataSet = nullptr;
            delete O;
        }
}

void TDataSet::CheckActive() const {
    if (!GetActive()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value) return;
    FState = Value;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
    if (FDisableCount > 0) {
        if (Event == deUpdateState)
            FPendingState = true;
        else
            FPendingChange = true;
        return;
    }
    TAliveGuard Alive(this);
    FDataSources.TellEach([&](TDataSource* DS) { DS->DataEvent(Event, Info); }, [&] { return bool(Alive); });
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0) return;
    const bool State = FPendingState, Change = FPendingChange;
    FPendingState = FPendingChange = false;
    TAliveGuard Alive(this);
    if (State) DataEvent(deUpdateState);
    if (Alive && Change && GetActive()) DataEvent(deDataSetChange);
}

void TDataSet::AddDataSource(TDataSource* DataSource) { FDataSources.Add(DataSource); }

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
    FDataSources.Remove(DataSource);
}

TDataSource* TDataSet::GetDataSource() const { return nullptr; }

bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
    for (const TDataSet* D = this; D;) {
        TDataSource* M = D->GetDataSource();
        if (!M) return false;
        if (M == DataSource) return true;
        const TDataSet* Next = M->GetDataSet();
        if (Next == this) return false;
        D = Next;
    }
    return false;
}

bool TDataSet::IsEmpty() const {
    Settle();
    return !FCursor || (FState != dsInsert && !FCursor->HasRecord());
}

int TDataSet::RecordCount() const {
    CheckActive();
    Settle();
    return FCursor->RecordCount();
}

TField* TDataSet::FindField(const AnsiString& FieldName) const { return Fields.FindField(FieldName); }

TField* TDataSet::FieldByName(const AnsiString& FieldName) const {
    TField* F = FindField(FieldName);
    if (!F) DatabaseError("Field '" + FieldName + "' not found");
    return F;
}

TValueRef TDataSet::EditedValue(int FieldNo) const {
    CheckActive();
    Settle();
    const bool Editing = FState == dsEdit || FState == dsInsert;
    if (!Editing || FieldNo < 0 || FieldNo >= static_cast<int>(FEditBuffer.Values.size())) return {};
    return FEditBuffer.Values[static_cast<std::size_t>(FieldNo)];
}

void TDataSet::SetFieldValue(TField* Field, const Variant& Value) {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) DatabaseError("Dataset not in edit or insert mode");
    if (Field->ReadOnly()) DatabaseError("Field '" + Field->FieldName() + "' cannot be modified");
    const auto N = static_cast<std::size_t>(Field->FFieldNo);
    FEditBuffer.Values[N] = Value;
    FAssigned[N] = true;
    FModified = true;
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

// Navigation

void TDataSet::AfterMove(bool Moved, TDataEvent Event, const TAliveGuard& Alive) {
    if (Moved) DataEvent(Event, 0);
    if (Alive) Fire(AfterScroll);
}

void TDataSet::First() {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (Alive) Fire(BeforeScroll);
    if (!Alive) return;
    TakePendingRange();  // First reads the range anyway
    FCursor->First();
    FBof = true;
    FEof = !FCursor->HasRecord();
    AfterMove(true, deDataSetChange, Alive);
}

void TDataSet::Last() {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (Alive) Fire(BeforeScroll);
    if (!Alive) return;
    TakePendingRange();
    FCursor->Last();
    FEof = true;
    FBof = !FCursor->HasRecord();
    AfterMove(true, deDataSetChange, Alive);
}

void TDataSet::Next() {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (!Alive || Eof()) return;
    ScrollFrom(Alive, "The next record could not be reached");
    if (!Alive) return;
    const bool Moved = FCursor->Next();
    if (Moved)
        FBof = false;
    else
        FEof = true;
    AfterMove(Moved, deDataSetScroll, Alive);
}

void TDataSet::Prior() {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (!Alive || Bof()) return;
    ScrollFrom(Alive, "The prior record could not be reached");
    if (!Alive) return;
    const bool Moved = FCursor->Prior();
    if (Moved)
        FEof = false;
    else
        FBof = true;
    AfterMove(Moved, deDataSetScroll, Alive);
}

int TDataSet::MoveBy(int Distance) {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    int Moved = 0;
    if (Alive) ScrollFrom(Alive, "The dataset could not be moved from its record");
    if (!Alive) return Moved;
    Settle();
    while (Distance > 0 && !FEof) {
        if (FCursor->Next()) {
            ++Moved;
            FBof = false;
            --Distance;
        } else {
            FEof = true;
        }
    }
    while (Distance < 0 && !FBof) {
        if (FCursor->Prior()) {
            --Moved;
            FEof = false;
            ++Distance;
        } else {
            FBof = true;
        }
    }
    AfterMove(Moved != 0, deDataSetScroll, Alive);
    return Moved;
}

void TDataSet::ScrollFrom(const TAliveGuard& Alive, const char* Failed) {
    if (!BeforeScroll.Assigned()) return;
    Settle();
    if (!FCursor->HasRecord()) {
        Fire(BeforeScroll);
        return;
    }
    const TRecordHold Hold(this, FCursor->Key());
    Fire(BeforeScroll);
    if (Alive) Hold.CheckMove(Failed);
}

void TDataSet::RangeChanged(TMasterDataLink& Link) {
    // An edit is posted for a range that changes, not for a master's move that leaves it.
    if (FState != dsBrowse && !Link.Changed()) return;
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (!Alive || !FCursor) return;
    FRangePending = true;
    DataEvent(deDataSetChange);
}

void TDataSet::RecordsChanged() {
    if (!FCursor) return;
    TakePendingRange();  // a range its master moved to is read now too
    FCursor->First();
    FBof = true;
    FEof = !FCursor->HasRecord();
    DataEvent(deDataSetChange);
}

bool TDataSet::FollowRange() { return true; }

bool TDataSet::TakePendingRange() {
    if (!FRangePending) return false;
    // One that raises (reading the master's values, say) leaves the range pending: the next
    // reader tries again.
    const bool Fresh = FollowRange();
    FRangePending = false;
    return Fresh;
}

void TDataSet::ReadPendingRange() {
    if (!TakePendingRange()) return;
    FBof = FEof = true;  // a read that fails leaves the dataset knowing of no record
    FCursor->First();
    FEof = !FCursor->HasRecord();
}

void TDataSet::Refresh() {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (!Alive) return;
    Settle();
    const bool HadRecord = FCursor->HasRecord();
    const TRecordKey Key = HadRecord ? FCursor->Key() : TRecordKey();
    FCursor->First();
    // When the record is gone the first one is current, and that is the beginning.
    FBof = !(HadRecord && FCursor->Seek(Key));
    FEof = !FCursor->HasRecord();
    DataEvent(deDataSetChange);
}

// Bookmarks

TBookmark TDataSet::GetBookmark() const {
    CheckActive();
    Settle();
    if (!FCursor->HasRecord() || FState == dsInsert) return nullptr;
    const TRecordKey Key = FCursor->Key();
    if (TBookmark B = EncodeKey(Key, FBookmarkTag)) return B;
    auto* B = new TBookmarkData;
    B->Issuer = const_cast<TDataSet*>(this);
    B->Key = Key;
    FBookmarks.insert(B);
    return B;
}

TDataSet* TDataSet::BookmarkIssuer(TBookmark Bookmark) {
    if (!Bookmark) return nullptr;
    return CarriesKey(Bookmark) ? Issuers[HandleTag(Bookmark)].load() : BookmarkBlock(Bookmark).Issuer;
}

void TDataSet::FreeBookmark(TBookmark Bookmark) {
    if (!Bookmark) return;
    const bool Mine = CarriesKey(Bookmark) ? FBookmarkTag && HandleTag(Bookmark) == FBookmarkTag
                                           : FBookmarks.erase(Bookmark) != 0;
    if (!Mine) DatabaseError("Invalid bookmark: not one of " + GetName());
    if (!CarriesKey(Bookmark)) delete static_cast<TBookmarkData*>(Bookmark);
}

bool TDataSet::BookmarkValid(TBookmark Bookmark) const {
    if (!Bookmark || !FCursor) return false;
    Settle();
    return FCursor->Contains(BookmarkKey(Bookmark));
}

int TDataSet::CompareBookmarks(TBookmark Bookmark1, TBookmark Bookmark2) const {
    if (!Bookmark1 || !Bookmark2) return Bookmark1 == Bookmark2 ? 0 : Bookmark1 ? 1 : -1;
    const int C = BookmarkKey(Bookmark1).compare(BookmarkKey(Bookmark2));
    return C < 0 ? -1 : C > 0 ? 1 : 0;
}

bool TDataSet::ReadBookmarkValues(TBookmark Bookmark, const std::vector<TField*>& Fields,
                                  std::vector<Variant>& Values) const {
    CheckActive();
    for (const TField* F : Fields)
        if (F->FDataSet != this) DatabaseError("Field '" + F->FieldName() + "' is not a field of " + NameOf(this));
    TRecordBuffer Record;
    if (!Bookmark || !FCursor->Peek(BookmarkKey(Bookmark), Record)) return false;
    Values.clear();
    for (const TField* F : Fields) {
        const auto N = static_cast<std::size_t>(F->FFieldNo);
        Values.push_back(N < Record.Values.size() ? Record.Values[N] : Variant::Null());
    }
    return true;
}

void TDataSet::GotoBookmark(TBookmark Bookmark) {
    if (!Bookmark) return;
    const TRecordKey Key = BookmarkKey(Bookmark);
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (Alive) Fire(BeforeScroll);
    if (!Alive) return;
    bool Found;
    if (TakePendingRange()) {
        // Only the record's place in the new range is read; the rest waits for a move.
        FBof = FEof = true;  // a read that fails leaves the dataset knowing of no record
        Found = FCursor->SeekFresh(Key);
        if (!Found) FEof = !FCursor->HasRecord();
    } else {
        Found = FCursor->Seek(Key);
    }
    if (!Found) {
        const AnsiString Where = FCursor->Describe(Key);
        DatabaseError("Record not found" + (GetName().empty() ? AnsiString() : " in " + GetName()) +
                      (Where.empty() ? AnsiString() : " (" + Where + ")"));
    }
    FBof = FEof = false;
    AfterMove(true, deDataSetScroll, Alive);
}

bool TDataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (!Alive) return false;
    std::vector<int> Numbers;
    std::vector<TField*> Used;
    int Pos = 1;
    while (Pos <= static_cast<int>(KeyFields.size())) {
        const AnsiString Name = ExtractFieldName(KeyFields, Pos);
        if (Name.empty()) continue;
        TField* F = FieldByName(Name);
        Used.push_back(F);
        Numbers.push_back(F->FFieldNo);
    }
    std::vector<Variant> Values;
    if (KeyValues.IsArray()) {
        for (int I = KeyValues.LowBound(); I <= KeyValues.HighBound(); ++I) Values.push_back(KeyValues[I]);
    } else {
        Values.push_back(KeyValues);
    }
    if (Values.size() != Used.size()) DatabaseError("Locate needs one value per key field");
    for (std::size_t I = 0; I < Values.size(); ++I) {
        if (Values[I].IsEmpty()) Values[I] = Variant::Null();
        // A partial key is text; a whole one compares in the field's own type.
        if (!Options.Contains(loPartialKey) && !Values[I].IsNull()) {
            try {
                Values[I] = Used[I]->Convert(Values[I]);
            } catch (const EConvertError&) {
                return false;  // no record can hold a value the field cannot
            }
        }
    }
    Fire(BeforeScroll);
    if (!Alive) return false;
    Settle();
    const bool Found = FCursor->Locate(Numbers, Values, Options);
    if (Found) FBof = FEof = false;
    AfterMove(Found, deDataSetScroll, Alive);
    return Found;
}

// Editing

bool TDataSet::CanModify() const { return FCursor && FCursor->CanModify(); }

AnsiString TDataSet::ReadOnlyReason() const {
    if (CanModify()) return {};
    const AnsiString Name = GetName().empty() ? AnsiString("the dataset") : GetName();
    return "Cannot modify " + Name + (FCursor ? ": it is read-only" : ": it is closed");
}

void TDataSet::CheckCanModify() const {
    if (const AnsiString Reason = ReadOnlyReason(); !Reason.empty()) DatabaseError(Reason);
}

void TDataSet::CheckBrowseMode() { CheckBrowseMode(TAliveGuard(this)); }

void TDataSet::CheckBrowseMode(const TAliveGuard& Alive) {
    CheckActive();
    DataEvent(deUpdateRecord);
    if (Alive && (FState == dsEdit || FState == dsInsert)) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    Settle();
    if (!FCursor->HasRecord()) {
        Insert();
        return;
    }
    CheckCanModify();
    TAliveGuard Alive(this);
    const TRecordHold Hold(this, FCursor->Key());
    Fire(BeforeEdit);
    Hold.Check("edited");
    FEditBuffer = FCursor->Record();
    FAssigned.assign(FEditBuffer.Values.size(), false);
    FModified = false;
    SetState(dsEdit);
    if (Alive) DataEvent(deRecordChange);
    if (Alive) Fire(AfterEdit);
}

void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::InsertCopy() { BeginInsert(true); }

void TDataSet::BeginInsert(bool Copy) {
    TAliveGuard Alive(this);
    CheckBrowseMode(Alive);
    if (!Alive) return;
    Settle();  // a new record takes the master's current link values
    CheckCanModify();
    // The copy is of the record current when asked; a handler that went elsewhere leaves
    // nothing to copy.
    std::optional<TRecordHold> Hold;
    if (Copy) {
        if (!FCursor->HasRecord()) DatabaseError("Cannot copy a record of an empty dataset");
        Hold.emplace(this, FCursor->Key());
    }
    Fire(BeforeInsert);
    if (Alive) Fire(BeforeScroll);
    if (Hold) Hold->Check("copied");
    if (!Alive) return;
    if (Copy) {
        FEditBuffer = FCursor->Record();
        FAssigned.assign(FEditBuffer.Values.size(), false);
    } else {
        FEditBuffer = TRecordBuffer();
        FEditBuffer.Values.assign(static_cast<std::size_t>(FieldDefs->Count()), Variant::Null());
        FAssigned.assign(FEditBuffer.Values.size(), false);
        InitRecord(FEditBuffer.Values);
        for (std::size_t I = 0; I < FAssigned.size(); ++I) FAssigned[I] = !FEditBuffer.Values[I].IsNull();
    }
    FInsertCopy = Copy;
    FModified = false;
    SetState(dsInsert);
    if (!Alive) return;
    try {
        Fire(OnNewRecord);
    } catch (...) {
        if (Alive) Cancel();
        throw;
    }
    if (Alive) DataEvent(deDataSetChange);
    if (Alive) Fire(AfterInsert);
    if (Alive) Fire(AfterScroll);
}

void TDataSet::Append() {
    TAliveGuard Alive(this);
    Insert();
    if (Alive) FInsertAtEnd = true;
}

void TDataSet::CheckRequired() const {
    for (TField* F : Fields)
        if (F->Required() && !F->ReadOnly() && FEditBuffer.Values[static_cast<std::size_t>(F->FFieldNo)].IsNull())
            DatabaseError("Field '" + F->DisplayLabel() + "' must have a value");
}

template <class Op>
void TDataSet::CheckOperation(Op Operation, const TDataSetErrorEvent& ErrorEvent, const TRecordHold& Hold,
                              const char* What) {
    for (;;) {
        try {
            Operation();
            return;
        } catch (EDatabaseError& E) {
            TDataAction Action = daFail;
            TAliveGuard Alive(this);
            if (ErrorEvent.Assigned()) ErrorEvent(this, E, Action);
            // A handler that destroyed the dataset leaves nothing to retry.
            if (Action == daFail || !Alive) throw;
            if (Action == daAbort) Abort();
        }
        // Tried again only on the record it was called on.
        Hold.Check(What);
    }
}

void TDataSet::Post() {
    CheckActive();
    TAliveGuard Alive(this);
    if (FState != dsEdit && FState != dsInsert) {
        // Nothing to post, unless a control writing its pending edit starts one.
        DataEvent(deUpdateRecord);
        if (!Alive || (FState != dsEdit && FState != dsInsert)) return;
    } else {
        const TRecordHold Controls(this, FState == dsEdit ? FEditBuffer.Key : TRecordKey());
        DataEvent(deUpdateRecord);
        Controls.Check("posted");
    }
    const TRecordHold Hold(this, FState == dsEdit ? FEditBuffer.Key : TRecordKey());
    Fire(BeforePost);
    Hold.Check("posted");
    CheckRequired();
    const bool Inserting = FState == dsInsert;
    CheckOperation(
        [&] {
            if (Inserting && FInsertCopy)
                FCursor->InsertCopy(FEditBuffer.Key, FEditBuffer, FAssigned);
            else if (Inserting)
                FCursor->Insert(FEditBuffer, FAssigned, FInsertAtEnd);
            else
                FCursor->Update(FCursor->Record(), FEditBuffer, FAssigned);
        },
        OnPostError, Hold, "posted");
    TWriteLog::Note(this, WriteTransaction());
    FEditBuffer = TRecordBuffer();
    FModified = false;
    FInsertAtEnd = false;
    FBof = FEof = false;
    SetState(dsBrowse);
    if (Alive) DataEvent(deDataSetChange);
    if (Alive) Fire(AfterPost);
}

void TDataSet::Cancel() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) return;
    TAliveGuard Alive(this);
    Fire(BeforeCancel);
    if (!Alive) return;
    const bool WasInserting = FState == dsInsert;
    FEditBuffer = TRecordBuffer();
    FModified = false;
    FInsertAtEnd = false;
    if (WasInserting) FEof = !FCursor->HasRecord();
    SetState(dsBrowse);
    if (Alive) DataEvent(deDataSetChange);
    if (Alive) Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    Settle();
    if (!FCursor->HasRecord()) DatabaseError("Cannot perform this operation on an empty dataset");
    CheckCanModify();
    TAliveGuard Alive(this);
    const TRecordHold Hold(this, FCursor->Key());
    DataEvent(deUpdateRecord);
    if (Alive) Fire(BeforeDelete);
    if (Alive) Fire(BeforeScroll);
    Hold.Check("deleted");
    CheckOperation([&] { FCursor->Delete(); }, OnDeleteError, Hold, "deleted");
    TWriteLog::Note(this, WriteTransaction());
    FEditBuffer = TRecordBuffer();
    FModified = false;
    // The next record, else the one before, is current; none when that was the last one.
    FBof = FEof = !FCursor->HasRecord();
    SetState(dsBrowse);
    if (Alive) DataEvent(deDataSetChange);
    if (Alive) Fire(AfterDelete);
    if (Alive) Fire(AfterScroll);
}

VCL_CLASS_BEGIN(TDataSet, TComponent)
    Published("Active", &TDataSet::Active);
    Published("BeforeOpen", &TDataSet::BeforeOpen, "TDataSetNotifyEvent");
    Published("AfterOpen", &TDataSet::AfterOpen, "TDataSetNotifyEvent");
    Published("BeforeClose", &TDataSet::BeforeClose, "TDataSetNotifyEvent");
    Published("AfterClose", &TDataSet::AfterClose, "TDataSetNotifyEvent");
    Published("BeforeInsert", &TDataSet::BeforeInsert, "TDataSetNotifyEvent");
    Published("AfterInsert", &TDataSet::AfterInsert, "TDataSetNotifyEvent");
    Published("BeforeEdit", &TDataSet::BeforeEdit, "TDataSetNotifyEvent");
    Published("AfterEdit", &TDataSet::AfterEdit, "TDataSetNotifyEvent");
    Published("BeforePost", &TDataSet::BeforePost, "TDataSetNotifyEvent");
    Published("AfterPost", &TDataSet::AfterPost, "TDataSetNotifyEvent");
    Published("BeforeCancel", &TDataSet::BeforeCancel, "TDataSetNotifyEvent");
    Published("AfterCancel", &TDataSet::AfterCancel, "TDataSetNotifyEvent");
    Published("BeforeDelete", &TDataSet::BeforeDelete, "TDataSetNotifyEvent");
    Published("AfterDelete", &TDataSet::AfterDelete, "TDataSetNotifyEvent");
    Published("BeforeScroll", &TDataSet::BeforeScroll, "TDataSetNotifyEvent");
    Published("AfterScroll", &TDataSet::AfterScroll, "TDataSetNotifyEvent");
    Published("OnNewRecord", &TDataSet::OnNewRecord, "TDataSetNotifyEvent");
    Published("OnPostError", &TDataSet::OnPostError, "TDataSetErrorEvent");
    Published("OnDeleteError", &TDataSet::OnDeleteError, "TDataSetErrorEvent");
VCL_CLASS_END_NO_FACTORY(TDataSet, TComponent)

}  // namespace vcl
