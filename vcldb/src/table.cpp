// Tables: field definitions and order from the schema, the master-detail range, index
// definitions and GotoCurrent.
#include <algorithm>

#include "sqlbuilder.h"
#include "tablecursor.h"
#include "vcldb/dbtables.h"

namespace vcl {

namespace {
std::vector<AnsiString> SplitFieldNames(const AnsiString& Names) {
    std::vector<AnsiString> R;
    int Pos = 1;
    while (Pos <= static_cast<int>(Names.size())) {
        AnsiString N = ExtractFieldName(Names, Pos);
        if (!N.empty()) R.push_back(std::move(N));
    }
    return R;
}
}  // namespace

bool CreatesCycle(TDataSource* Master, const TDataSet* Detail) {
    int Guard = 0;
    for (TDataSet* D = Master ? Master->GetDataSet() : nullptr; D && Guard < 1000; ++Guard) {
        if (D == Detail) return true;
        TDataSource* Up = D->GetDataSource();
        D = Up ? Up->GetDataSet() : nullptr;
    }
    return false;
}

TTable::TTable(TComponent* AOwner)
    : TDBDataSet(AOwner), IndexDefs(new TIndexDefs(this)), FMasterLink(std::make_unique<TMasterDataLink>()) {
    FMasterLink->OnMasterChange = TNotifyEvent(this, &TTable::MasterChanged);
}

TTable::~TTable() {
    ShutDown();
    FMasterLink.reset();
    delete IndexDefs;
}

void TTable::SetTableName(TFileName Value) {
    if (Value == FTableName) return;
    if (GetActive()) DatabaseError("Cannot change the table of an open dataset");
    FTableName = std::move(Value);
    IndexDefs->SetUpdated(false);
}

void TTable::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    if (GetActive()) DatabaseError("Cannot change ReadOnly of an open table");
    FReadOnly = Value;
}

bool TTable::CanModify() const { return !FReadOnly && TDBDataSet::CanModify(); }

void TTable::Reorder() {
    if (!GetActive()) return;
    // The order and the range are part of the cursor: open it again on the same record.
    // A handler that destroys the table on the way frees the bookmark with it.
    TComponentGuard Alive(this);  // it is closed on the way: only its existence is held
    TBookmark B = GetBookmark();
    Close();
    if (!Alive) return;
    try {
        Open();
        if (Alive && GetActive() && B && BookmarkValid(B)) GotoBookmark(B);
    } catch (...) {
        if (Alive) FreeBookmark(B);
        throw;
    }
    if (Alive) FreeBookmark(B);
}

void TTable::SetIndexName(AnsiString Value) {
    // The two are never both set: an empty value for the one that is empty changes nothing,
    // so a form file that holds both (one of them empty) reads back as it was written.
    if (Value == FIndexName) return;
    FIndexName = std::move(Value);
    FIndexFieldNames.clear();
    Reorder();
}

void TTable::SetIndexFieldNames(AnsiString Value) {
    if (Value == FIndexFieldNames) return;
    FIndexFieldNames = std::move(Value);
    FIndexName.clear();
    Reorder();
}

AnsiString TTable::GetMasterFields() const { return FMasterLink->FieldNames(); }

void TTable::SetMasterFields(AnsiString Value) {
    if (Value == FMasterLink->FieldNames()) return;
    WhileClosed([&] { FMasterLink->SetFieldNames(Value); });
}

TDataSource* TTable::GetMasterSource() const { return FMasterLink->DataSource(); }

void TTable::SetMasterSource(TDataSource* Value) {
    if (Value == GetMasterSource()) return;
    if (Value && CreatesCycle(Value, this))
        DatabaseError("Circular datalinks are not allowed");
    WhileClosed([&] {
        if (GetMasterSource()) RemoveFreeNotification(GetMasterSource());
        FMasterLink->SetDataSource(Value);
        if (Value) FreeNotification(Value);
    });
}

void TTable::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && FMasterLink && AComponent == GetMasterSource()) FMasterLink->SetDataSource(nullptr);
    TDBDataSet::Notification(AComponent, Operation);
}

void TTable::MasterChanged(TObject*) {
    if (!GetActive()) return;
    FollowMaster([this] {
        if (!GetMasterSource()) {
            // The master source went away: the table holds all its records again.
            Reorder();
            return;
        }
        RangeChanged(*FMasterLink);
    });
}

bool TTable::FollowRange() {
    if (!FMasterLink->TakeChange()) return false;
    static_cast<detail::TTableCursor*>(Cursor())->SetRange(FMasterLink->Values());
    return true;
}

void TTable::InitRecord(std::vector<Variant>& Values) {
    // A new detail record belongs to the master record it was inserted under.
    const std::vector<Variant>& Master = FMasterLink->Values();
    for (std::size_t I = 0; I < FRangeFields.size() && I < Master.size(); ++I)
        Values[static_cast<std::size_t>(FRangeFields[I])] = Master[I];
}

std::unique_ptr<TCursor> TTable::OpenCursor() {
    if (FTableName.empty()) DatabaseError("Missing table name");
    TDriverConnection& C = OpenConnection();
    const std::vector<TColumnInfo> Columns = C.TableColumns(FTableName);
    detail::TTableLayout L;
    L.Connection = &C;
    L.Table = C.QuoteName(FTableName);
    L.RowId = C.RowIdName(FTableName);
    if (L.RowId.empty())
        DatabaseError("Table '" + FTableName + "' has no row id to tell its records apart (a view, a table " +
                      "without rowid, or a server's table without a primary key of one integer column): " +
                      "read it with a TQuery");
    L.ReadOnly = FReadOnly;
    L.DataSet = this;
    L.SelectList = L.RowId;
    FieldDefs->Clear();
    for (std::size_t I = 0; I < Columns.size(); ++I) {
        const TColumnInfo& Col = Columns[I];
        const TFieldType T = detail::FieldTypeOf(Col.DeclaredType, Col.RowIdAlias);
        FieldDefs->Add(Col.Name, T, detail::DeclaredSize(Col.DeclaredType),
                       Col.NotNull && !Col.HasDefault && !Col.RowIdAlias);
        L.Columns.push_back(C.QuoteName(Col.Name));
        L.Renewed.push_back(Col.RowIdAlias || Col.Generated);
        L.SelectList += ", " + L.Columns.back();
        // The row id under the column's own name: an alias of it, or the integer key standing for it.
        if (Col.RowIdAlias || L.Columns.back() == L.RowId) L.RowIdField = static_cast<int>(I);
    }

    // The index order: IndexFieldNames, else the index IndexName, else the primary key.
    std::vector<std::pair<AnsiString, bool>> Index;
    if (!FIndexFieldNames.empty()) {
        for (const AnsiString& N : SplitFieldNames(FIndexFieldNames)) Index.emplace_back(N, false);
    } else {
        const std::vector<TIndexInfo> Indexes = C.TableIndexes(FTableName);
        const TIndexInfo* Found = nullptr;
        for (const TIndexInfo& I : Indexes)
            if (FIndexName.empty() ? I.Primary : SameText(I.Name, FIndexName)) {
                Found = &I;
                break;
            }
        if (!Found && !FIndexName.empty()) DatabaseError("Index '" + FIndexName + "' not found");
        if (Found)
            for (const TIndexColumn& IC : Found->Columns) {
                if (IC.Name.empty()) DatabaseError("Index '" + FIndexName + "' has expressions");
                Index.emplace_back(IC.Name, IC.Descending);
            }
    }
    std::vector<int> IndexFields;
    for (const auto& [Name, Desc] : Index) {
        const int F = FieldDefs->IndexOf(Name);
        if (F < 0) DatabaseError("Field '" + Name + "' not found");
        IndexFields.push_back(F);
    }

    const std::vector<AnsiString> MasterNames = GetMasterSource() ? SplitFieldNames(GetMasterFields()) : std::vector<AnsiString>{};
    if (MasterNames.size() > Index.size())
        DatabaseError("Table '" + FTableName + "' needs an index with at least as many fields as MasterFields");
    if (TDataSet* M = FMasterLink->Active() ? FMasterLink->DataSet() : nullptr)
        for (const AnsiString& N : MasterNames) M->FieldByName(N);
    FRangeFields.clear();
    bool HasUnique = false;
    for (std::size_t I = 0; I < Index.size(); ++I) {
        const int F = IndexFields[I];
        if (I < MasterNames.size()) {
            // Equal within the range: these columns need no place in the order.
            L.Range.push_back(L.Columns[static_cast<std::size_t>(F)]);
            L.RangeFields.push_back(F);
            FRangeFields.push_back(F);
            continue;
        }
        const TColumnInfo& Col = Columns[static_cast<std::size_t>(F)];
        L.Order.push_back({L.Columns[static_cast<std::size_t>(F)], Index[I].second,
                           Col.NotNull || Col.RowIdAlias, F});
        HasUnique = HasUnique || Col.RowIdAlias;
    }
    if (!HasUnique) L.Order.push_back({L.RowId, false, true, -1});

    std::vector<Variant> Range = FMasterLink->CurrentValues();
    FMasterLink->Accept(Range);
    auto Cursor = std::make_unique<detail::TTableCursor>(std::move(L), MasterNames.empty() ? std::vector<Variant>{} : std::move(Range));
    Cursor->First();
    return Cursor;
}

void TTable::UpdateIndexDefs(TIndexDefs& Defs) {
    if (FTableName.empty()) DatabaseError("Missing table name");
    TDriverConnection& C = GetActive() ? Database()->Connection() : Session->OpenDatabase(GetDatabaseName())->Connection();
    for (const TIndexInfo& I : C.TableIndexes(FTableName)) {
        AnsiString Fields, Desc;
        TIndexOptions O;
        bool AllDesc = !I.Columns.empty();
        for (const TIndexColumn& IC : I.Columns) {
            if (IC.Name.empty()) O << ixExpression;
            Fields += (Fields.empty() ? "" : ";") + IC.Name;
            if (IC.Descending) Desc += (Desc.empty() ? "" : ";") + IC.Name;
            AllDesc = AllDesc && IC.Descending;
        }
        if (I.Primary) O << ixPrimary << ixUnique;
        if (I.Unique) O << ixUnique;
        if (AllDesc) O << ixDescending;
        Defs.Add(I.Name, Fields, O, Desc);
    }
}

void TTable::GotoCurrent(TTable* Table) {
    if (!Table) return;
    // Either post may run handlers that close or free either table.
    TAliveGuard Alive(this);
    TAliveGuard Other(Table);
    CheckBrowseMode();
    if (Alive && Other) Table->CheckBrowseMode();
    if (!Alive || !Other) return;
    const bool Same = Database() && Table->Database() &&
                      (Database() == Table->Database() || Database()->Path() == Table->Database()->Path()) &&
                      SameText(FTableName, Table->FTableName);
    if (!Same) DatabaseError("Table " + Table->GetName() + " is not on the same table as " + GetName());
    TBookmark B = Table->GetBookmark();
    if (!B) DatabaseError("Table " + Table->GetName() + " has no current record");
    try {
        GotoBookmark(B);
    } catch (...) {
        Table->FreeBookmark(B);
        throw;
    }
    Table->FreeBookmark(B);
}

VCL_CLASS_BEGIN(TTable, TDBDataSet)
    Published("TableName", &TTable::TableName);
    Published("ReadOnly", &TTable::ReadOnly);
    Published("IndexName", &TTable::IndexName);
    Published("IndexFieldNames", &TTable::IndexFieldNames);
    Published("MasterFields", &TTable::MasterFields);
    Published("MasterSource", &TTable::MasterSource);
VCL_CLASS_END(TTable, TDBDataSet)

}  // namespace vcl
