// The in-memory dataset: records in a vector in insertion order, keyed by a serial number,
// optionally narrowed to the records of the master's current record.
#include "vcldb/memdataset.h"

#include <unordered_map>

#include "sqlbuilder.h"

namespace vcl {

struct TMemDataSet::TStore {
    std::vector<TRecordBuffer> Records;
    std::int64_t NextId = 1;
    int FieldCount = -1;
};

namespace {

// The records of the store that are in the range, by their positions in the store.
class TMemCursor final : public TBufferCursor {
public:
    TMemCursor(std::shared_ptr<TMemDataSet::TStore> Store, std::vector<int> RangeFields, std::vector<Variant> RangeValues)
        : FStore(std::move(Store)), FRangeFields(std::move(RangeFields)), FRangeValues(std::move(RangeValues)) {
        Rebuild();
    }

    void SetRange(std::vector<Variant> Values) { FRangeValues = std::move(Values); }

    bool First() override {
        Rebuild();
        FPos = 0;
        return !FVisible.empty();
    }
    bool Last() override {
        Rebuild();
        FPos = FVisible.empty() ? 0 : FVisible.size() - 1;
        return !FVisible.empty();
    }
    bool Next() override {
        if (FPos + 1 >= FVisible.size()) return false;
        ++FPos;
        return true;
    }
    bool Prior() override {
        if (FPos == 0 || FVisible.empty()) return false;
        --FPos;
        return true;
    }
    const TRecordBuffer* Current() const override {
        return FVisible.empty() ? nullptr : &FStore->Records[FVisible[FPos]];
    }
    bool Seek(const TRecordKey& Key) override {
        auto It = FIndex.find(Key);
        if (It == FIndex.end()) return false;
        FPos = It->second;
        return true;
    }
    bool Contains(const TRecordKey& Key) override { return FIndex.count(Key) != 0; }
    int RecordCount() override { return static_cast<int>(FVisible.size()); }
    bool CanModify() const override { return true; }

    void Update(const TRecordBuffer&, const TRecordBuffer& New, const std::vector<bool>& Assigned) override {
        TRecordBuffer& R = FStore->Records[FVisible[FPos]];
        for (std::size_t I = 0; I < Assigned.size(); ++I)
            if (Assigned[I]) R.Values[I] = New.Values[I];
    }
    void Insert(const TRecordBuffer& New, const std::vector<bool>&, bool AtEnd) override {
        TRecordBuffer R;
        R.Values = New.Values;
        R.Key = detail::RowIdKey(FStore->NextId++);
        const TRecordKey Key = R.Key;
        auto& Recs = FStore->Records;
        const std::size_t At = AtEnd || FVisible.empty() ? Recs.size() : FVisible[FPos];
        Recs.insert(Recs.begin() + static_cast<std::ptrdiff_t>(At), std::move(R));
        Rebuild();
        Seek(Key);
    }
    void Delete() override {
        auto& Recs = FStore->Records;
        Recs.erase(Recs.begin() + static_cast<std::ptrdiff_t>(FVisible[FPos]));
        const std::size_t Pos = FPos;
        Rebuild();
        FPos = FVisible.empty() ? 0 : std::min(Pos, FVisible.size() - 1);
    }

private:
    void Rebuild() {
        FVisible.clear();
        FIndex.clear();
        const auto& Recs = FStore->Records;
        for (std::size_t I = 0; I < Recs.size(); ++I) {
            bool In = true;
            for (std::size_t F = 0; F < FRangeFields.size() && In; ++F) {
                const Variant& V = Recs[I].Values[static_cast<std::size_t>(FRangeFields[F])];
                const Variant& M = F < FRangeValues.size() ? FRangeValues[F] : Variant::Null();
                // A null link value matches nothing, as in a database.
                In = !V.IsNull() && !M.IsNull() && V == M;
            }
            if (!In) continue;
            FIndex.emplace(Recs[I].Key, FVisible.size());
            FVisible.push_back(I);
        }
        if (FPos >= FVisible.size()) FPos = 0;
    }

    std::shared_ptr<TMemDataSet::TStore> FStore;
    std::vector<int> FRangeFields;
    std::vector<Variant> FRangeValues;
    std::vector<std::size_t> FVisible;
    std::unordered_map<TRecordKey, std::size_t> FIndex;
    std::size_t FPos = 0;
};

}  // namespace

TMemDataSet::TMemDataSet(TComponent* AOwner)
    : TDataSet(AOwner), FStore(std::make_shared<TStore>()), FMasterLink(std::make_unique<TMasterDataLink>()) {
    FMasterLink->OnMasterChange = TNotifyEvent(this, &TMemDataSet::MasterChanged);
}

TMemDataSet::~TMemDataSet() {
    ShutDown();
    FMasterLink.reset();
}

void TMemDataSet::EmptyDataSet() {
    FStore->Records.clear();
    if (GetActive()) RecordsChanged();
}

TDataSource* TMemDataSet::GetMasterSource() const { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TMemDataSet::SetMasterSource(TDataSource* Value) {
    if (Value == GetMasterSource()) return;
    if (CreatesCycle(Value, this)) DatabaseError("Circular datalinks are not allowed");
    WhileClosed([&] {
        if (GetMasterSource()) RemoveFreeNotification(GetMasterSource());
        FMasterLink->SetDataSource(Value);
        if (Value) FreeNotification(Value);
    });
}

AnsiString TMemDataSet::GetMasterFields() const { return FMasterLink->FieldNames(); }

void TMemDataSet::SetMasterFields(AnsiString Value) {
    WhileClosed([&] { FMasterLink->SetFieldNames(Value); });
}

void TMemDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && FMasterLink && AComponent == GetMasterSource()) FMasterLink->SetDataSource(nullptr);
    TDataSet::Notification(AComponent, Operation);
}

void TMemDataSet::MasterChanged(TObject*) {
    if (!GetActive()) return;
    FollowMaster([this] {
        if (!GetMasterSource()) {
            TComponentGuard Alive(this);  // it is closed on the way: only its existence is held
            Close();
            if (Alive) Open();
            return;
        }
        RangeChanged(*FMasterLink);
    });
}

bool TMemDataSet::FollowRange() {
    if (!FMasterLink->TakeChange()) return false;
    static_cast<TMemCursor*>(Cursor())->SetRange(FMasterLink->Values());
    return true;
}

void TMemDataSet::InitRecord(std::vector<Variant>& Values) {
    // A new detail record belongs to the master record it was inserted under; without its
    // link values it would leave the range as soon as it is posted.
    const std::vector<Variant>& Master = FMasterLink->Values();
    for (std::size_t I = 0; I < FRangeFields.size() && I < Master.size(); ++I)
        Values[static_cast<std::size_t>(FRangeFields[I])] = Master[I];
}

std::unique_ptr<TCursor> TMemDataSet::OpenCursor() {
    if (FieldDefs->Count() == 0) DatabaseError("Missing data provider or data packet: no field is defined");
    if (FStore->FieldCount != FieldDefs->Count()) {
        FStore->Records.clear();
        FStore->FieldCount = FieldDefs->Count();
    }
    std::vector<int> RangeFields;
    if (GetMasterSource()) {
        int Pos = 1;
        while (Pos <= static_cast<int>(DetailFields.size())) {
            const AnsiString Name = ExtractFieldName(DetailFields, Pos);
            if (Name.empty()) continue;
            const int F = FieldDefs->IndexOf(Name);
            if (F < 0) DatabaseError("Field '" + Name + "' not found");
            RangeFields.push_back(F);
        }
    }
    std::vector<Variant> Range = FMasterLink->CurrentValues();
    FMasterLink->Accept(Range);
    FRangeFields = RangeFields;
    return std::make_unique<TMemCursor>(FStore, std::move(RangeFields), RangeFields.empty() ? std::vector<Variant>{} : Range);
}

VCL_CLASS_BEGIN(TMemDataSet, TDataSet)
    Published("MasterSource", &TMemDataSet::MasterSource);
    Published("MasterFields", &TMemDataSet::MasterFields);
    Published("DetailFields", &TMemDataSet::DetailFields);
VCL_CLASS_END(TMemDataSet, TDataSet)

}  // namespace vcl
