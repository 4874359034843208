// Queries and their parameters: running the SQL with values bound, following a master through
// the parameters, and deciding whether the result can be edited.
#include <algorithm>
#include <cctype>

#include "querycursor.h"
#include "vcldb/dbtables.h"

namespace vcl {

// The SQL lines; any change closes the query and re-reads the parameters.
class TQuery::TSQLStrings final : public TStringList {
public:
    explicit TSQLStrings(TQuery* Owner) : FOwner(Owner) {}
    void Put(int Index, const AnsiString& S) override {
        TStringList::Put(Index, S);
        FOwner->SQLChanged();
    }
    void InsertObject(int Index, const AnsiString& S, TObject* Obj) override {
        TStringList::InsertObject(Index, S, Obj);
        FOwner->SQLChanged();
    }
    int AddObject(const AnsiString& S, TObject* Obj) override {
        const int I = TStringList::AddObject(S, Obj);
        FOwner->SQLChanged();
        return I;
    }
    void Delete(int Index) override {
        TStringList::Delete(Index);
        FOwner->SQLChanged();
    }
    void Clear() override {
        TStringList::Clear();
        FOwner->SQLChanged();
    }

private:
    TQuery* FOwner;
};

// TParams

TParam* TParams::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
    return FItems[static_cast<std::size_t>(Index)].get();
}

TParam* TParams::FindParam(const AnsiString& Name) const {
    for (const auto& P : FItems)
        if (SameText(P->Name(), Name)) return P.get();
    return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& Name) const {
    TParam* P = FindParam(Name);
    if (!P) DatabaseError("Parameter '" + Name + "' not found");
    return P;
}

void TParams::ParseSQL(const AnsiString& SQL) {
    std::vector<std::unique_ptr<TParam>> Old = std::move(FItems);
    FItems.clear();
    auto IdentChar = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; };
    const std::size_t N = SQL.size();
    for (std::size_t I = 0; I < N; ++I) {
        const char C = SQL[I];
        if (C == '\'' || C == '"' || C == '`' || C == '[') {
            // Literals and quoted names hold no parameters.
            const char Close = C == '[' ? ']' : C;
            for (++I; I < N && SQL[I] != Close; ++I) {
            }
        } else if (C == '-' && I + 1 < N && SQL[I + 1] == '-') {
            while (I < N && SQL[I] != '\n') ++I;
        } else if (C == '/' && I + 1 < N && SQL[I + 1] == '*') {
            const auto End = SQL.find("*/", I + 2);
            I = End == AnsiString::npos ? N : End + 1;
        } else if (C == ':' && I + 1 < N && IdentChar(SQL[I + 1]) && (I == 0 || SQL[I - 1] != ':')) {
            std::size_t J = I + 1;
            while (J < N && IdentChar(SQL[J])) ++J;
            const AnsiString Name = SQL.substr(I + 1, J - I - 1);
            I = J - 1;
            if (FindParam(Name)) continue;
            auto It = std::find_if(Old.begin(), Old.end(), [&](const auto& P) { return P && SameText(P->Name(), Name); });
            FItems.push_back(It != Old.end() ? std::move(*It) : std::make_unique<TParam>(Name));
        }
    }
}

// TQuery

TQuery::TQuery(TComponent* AOwner)
    : TDBDataSet(AOwner),
      Params(new TParams),
      FSQL(std::make_unique<TSQLStrings>(this)),
      FMasterLink(std::make_unique<TMasterDataLink>()) {
    FMasterLink->OnMasterChange = TNotifyEvent(this, &TQuery::MasterChanged);
}

TQuery::~TQuery() {
    ShutDown();
    FMasterLink.reset();
    delete Params;
}

void TQuery::SetSQL(TStrings* Value) {
    if (Value == FSQL.get()) return;
    FSQL->Assign(Value);
}

void TQuery::SQLChanged() {
    if (GetActive()) Close();
    Params->ParseSQL(FSQL->Text());
}

TDataSource* TQuery::GetDataSource() const { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TQuery::SetDataSource(TDataSource* Value) {
    if (Value == GetDataSource()) return;
    if (CreatesCycle(Value, this)) DatabaseError("Circular datalinks are not allowed");
    if (GetDataSource()) RemoveFreeNotification(GetDataSource());
    FMasterLink->SetDataSource(Value);
    if (Value) FreeNotification(Value);
}

void TQuery::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && FMasterLink && AComponent == GetDataSource()) FMasterLink->SetDataSource(nullptr);
    TDBDataSet::Notification(AComponent, Operation);
}

bool TQuery::CanModify() const { return RequestLive && TDBDataSet::CanModify(); }

AnsiString TQuery::ReadOnlyReason() const {
    if (GetActive() && !RequestLive)
        return "Cannot modify " + (GetName().empty() ? AnsiString("the query") : GetName()) + ": it is not live (RequestLive)";
    return TDBDataSet::ReadOnlyReason();
}

void TQuery::UpdateMasterFields() {
    AnsiString Names;
    for (int I = 0; I < Params->Count(); ++I)
        if (!Params->Items(I)->Bound()) Names += (Names.empty() ? "" : ";") + Params->Items(I)->Name();
    if (Names != FMasterLink->FieldNames()) FMasterLink->SetFieldNames(Names);
}

std::vector<std::pair<AnsiString, Variant>> TQuery::BindValues() const {
    std::vector<std::pair<AnsiString, Variant>> R;
    const std::vector<Variant>& Master = FMasterLink->Values();
    std::size_t M = 0;
    for (int I = 0; I < Params->Count(); ++I) {
        const TParam* P = Params->Items(I);
        if (P->Bound())
            R.emplace_back(P->Name(), P->Value());
        else
            R.emplace_back(P->Name(), M < Master.size() ? Master[M++] : Variant::Null());
    }
    return R;
}

void TQuery::MasterChanged(TObject*) {
    if (!GetActive()) return;
    FollowMaster([this] {
        RangeChanged(*FMasterLink);
    });
}

bool TQuery::FollowRange() {
    if (!FMasterLink->TakeChange()) return false;
    static_cast<detail::TQueryCursor*>(Cursor())->SetParams(BindValues());
    return true;
}

std::unique_ptr<TCursor> TQuery::OpenCursor() {
    const AnsiString Text = FSQL->Text();
    if (Trim(Text).empty()) DatabaseError("No SQL statement available");
    TDriverConnection& C = OpenConnection();
    UpdateMasterFields();
    FMasterLink->Accept(FMasterLink->CurrentValues());
    detail::TQueryLayout L;
    L.Connection = &C;
    L.SQL = Text;
    L.Params = BindValues();
    auto Cursor = std::make_unique<detail::TQueryCursor>(std::move(L));
    Cursor->Prepare();
    const std::vector<TResultColumn>& Cols = Cursor->Columns();
    if (Cols.empty()) DatabaseError("The statement returns no records; run it with ExecSQL");
    DescribeLive(C, Cols, Cursor->Layout());
    Cursor->SetKeyed(Cursor->Layout().Live);
    Cursor->Execute();
    FieldDefs->Clear();
    const TRecordBuffer* First = Cursor->Current();
    for (std::size_t I = 0; I < Cols.size(); ++I) {
        TFieldType T = ftString;
        if (!Cols[I].DeclaredType.empty()) {
            const auto& K = Cursor->Layout().KeyFields;
            const bool Alias = Cursor->Layout().RowIdField == static_cast<int>(I) &&
                               std::find(K.begin(), K.end(), static_cast<int>(I)) != K.end();
            T = detail::FieldTypeOf(Cols[I].DeclaredType, Alias);
        } else if (First) {
            // An expression: its type is that of its first value.
            switch (First->Values[I].VarType()) {
                case varInteger:
                case varInt64: T = ftInteger; break;
                case varDouble: T = ftFloat; break;
                default: break;
            }
        }
        AnsiString Name = Cols[I].Name;
        for (int N = 2; FieldDefs->IndexOf(Name) >= 0; ++N) Name = Cols[I].Name + "_" + IntToStr(N);
        FieldDefs->Add(Name, T, detail::DeclaredSize(Cols[I].DeclaredType), false);
    }
    return Cursor;
}

// A live query reads one table, every column a column of it, and selects its key: then each
// record can be written back by that key.
void TQuery::DescribeLive(TDriverConnection& C, const std::vector<TResultColumn>& Cols, detail::TQueryLayout& L) const {
    L.Live = false;
    if (!RequestLive || Cols.empty()) return;
    const AnsiString Table = Cols[0].Table;
    for (const TResultColumn& RC : Cols)
        if (RC.Table.empty() || RC.Origin.empty() || !SameText(RC.Table, Table)) return;
    const std::vector<TColumnInfo> Schema = C.TableColumns(Table);
    auto FieldOf = [&](const AnsiString& Column) {
        for (std::size_t I = 0; I < Cols.size(); ++I)
            if (SameText(Cols[I].Origin, Column)) return static_cast<int>(I);
        return -1;
    };
    std::vector<int> Key;
    int RowIdField = -1;
    for (const TColumnInfo& SC : Schema)
        if (SC.RowIdAlias) RowIdField = FieldOf(SC.Name);
    if (RowIdField >= 0) {
        Key.push_back(RowIdField);
    } else {
        std::vector<std::pair<int, int>> Pk;  // position in the key, field
        for (const TColumnInfo& SC : Schema)
            if (SC.PrimaryKeyPosition > 0) Pk.emplace_back(SC.PrimaryKeyPosition, FieldOf(SC.Name));
        std::sort(Pk.begin(), Pk.end());
        for (const auto& [Pos, F] : Pk) {
            if (F < 0) return;
            Key.push_back(F);
        }
    }
    if (Key.empty()) return;
    L.Live = true;
    L.Table = C.QuoteName(Table);
    L.Columns.clear();
    for (const TResultColumn& RC : Cols) L.Columns.push_back(C.QuoteName(RC.Origin));
    L.KeyFields = Key;
    L.RowIdField = RowIdField;
    L.RowId = C.RowIdName(Table);
}

void TQuery::ExecSQL() {
    const AnsiString Text = FSQL->Text();
    if (Trim(Text).empty()) DatabaseError("No SQL statement available");
    if (GetActive()) Close();
    TDriverConnection& C = OpenConnection();
    try {
        UpdateMasterFields();
        FMasterLink->Accept(FMasterLink->CurrentValues());
        TStatementHandle S = C.Prepare(Text);
        for (const auto& [Name, Value] : BindValues())
            if (int I = S->ParamIndex(Name)) S->Bind(I, Value);
        while (S->Step()) {
        }
        FRowsAffected = C.Changes();
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

namespace {
// A query's parameters in a form file: one item each, with its name and, when it has a value
// of its own, that value. The parameters themselves come from the SQL, which is read first.
TCollectionItems StreamedParams(const TQuery& Q) {
    TCollectionItems Items;
    for (int I = 0; I < Q.Params->Count(); ++I) {
        const TParam* P = Q.Params->Items(I);
        auto& Item = Items.emplace_back();
        Item.emplace_back("Name", Variant(P->Name()));
        if (P->Bound()) Item.emplace_back("Value", P->Value());
    }
    return Items;
}

void ReadParams(TQuery& Q, const TCollectionItems& Items) {
    for (const auto& Item : Items) {
        TParam* P = nullptr;
        for (const auto& [Name, Value] : Item) {
            if (SameText(Name, "Name"))
                P = Q.ParamByName(Value.AsString());
            else if (!SameText(Name, "Value"))
                DatabaseError("A parameter has no property " + Name);
            else if (!P)
                DatabaseError("A parameter's Name must come before its Value");
            else
                P->SetValue(Value);
        }
    }
}
}  // namespace

VCL_CLASS_BEGIN(TQuery, TDBDataSet)
    Published("SQL", &TQuery::SQL);
    Published("DataSource", &TQuery::DataSource);
    Published("RequestLive", &TQuery::RequestLive);
    PublishedCollection("Params", "TParams", &StreamedParams, &ReadParams);
VCL_CLASS_END(TQuery, TDBDataSet)

}  // namespace vcl
