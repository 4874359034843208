// Data sources, data links and the master link of detail datasets: the second and third
// stage of the one dispatcher of data events (dataset, data source, link).
#include "vcldb/datasource.h"

#include <algorithm>

#include "vcldb/db.h"

namespace vcl {

namespace {
// The master's value a detail follows. One not of its field's type ('x7' in an integer
// column) is followed as its text, which the database compares with the detail's column as
// it would the stored value.
Variant LinkValue(const TField& F) {
    try {
        return F.Value();
    } catch (const EDatabaseError&) {
        return Variant(F.AsString());
    }
}

// LinkValue(F) == V, the value read in place where it can be.
bool HoldsLinkValue(const TField& F, const Variant& V) {
    try {
        return F.ValueIs(V);
    } catch (const EDatabaseError&) {
        return Variant(F.AsString()) == V;
    }
}
}  // namespace

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner), FState(dsInactive) {}

TDataSource::~TDataSource() {
    Destroying();
    ForgetGuards();
    // Every link first: each learns that it has no dataset any more. A destructor lets
    // nothing out, so what a link's handler raises on the way stops there.
    while (TDataLink* L = FLinks.TakeLast()) {
        L->FDataSource = nullptr;
        try {
            L->UpdateState();
        } catch (...) {
        }
    }
    try {
        SetDataSet(nullptr);
    } catch (...) {
    }
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet) {
        FDataSet->RemoveDataSource(this);
        RemoveFreeNotification(FDataSet);
    }
    FDataSet = Value;
    if (FDataSet) {
        FDataSet->AddDataSource(this);
        FreeNotification(FDataSet);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    UpdateState();
}

TDataSetState TDataSource::State() const {
    return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
    if (AutoEdit && FDataSet && FDataSet->State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
    TComponent::Notification(AComponent, Operation);
}

void TDataSource::UpdateState() {
    const TDataSetState S = State();
    if (S == FState) return;
    const bool ActiveChange = (S == dsInactive) != (FState == dsInactive);
    FState = S;
    TComponentGuard Alive(this);  // a link's handler may free the data source
    NotifyLinks(deUpdateState, ActiveChange, Alive);
    if (Alive && OnStateChange.Assigned()) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (State() == dsInactive) return;
    if (!FLinks.Empty()) {
        TComponentGuard Alive(this);  // a link's handler may free the data source
        NotifyLinks(Event, Info, Alive);
        if (!Alive) return;
    }
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange.Assigned())
                OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData.Assigned()) OnUpdateData(this);
            break;
        case deUpdateState: break;
    }
}

void TDataSource::NotifyLinks(TDataEvent Event, std::intptr_t Info, const TComponentGuard& Alive) {
    // A handler may detach links, or destroy them; tell only those still attached.
    FLinks.TellEach([&](TDataLink* L) { L->DataEvent(Event, Info); }, [&] { return bool(Alive); });
}

void TDataSource::AddLink(TDataLink* Link) { FLinks.Add(Link); }

void TDataSource::RemoveLink(TDataLink* Link) { FLinks.Remove(Link); }

// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (FDataSource) FDataSource->RemoveLink(this);
    FDataSource = nullptr;
}

void TDataLink::SetDataSource(TDataSource* Value) {
    if (Value == FDataSource) return;
    if (FDataSource) FDataSource->RemoveLink(this);
    FDataSource = Value;
    if (FDataSource) FDataSource->AddLink(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    UpdateState();
}

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::DataSetScrolled(int) { DataSetChanged(); }

void TDataLink::RecordChanged(TField*) {}

void TDataLink::UpdateState() {
    const TDataSetState S = FDataSource ? FDataSource->State() : dsInactive;
    const bool NowActive = S != dsInactive;
    const bool NowEditing = !FReadOnly && (S == dsEdit || S == dsInsert);
    if (NowActive != FActive) {
        FActive = NowActive;
        ActiveChanged();
    }
    if (NowEditing != FEditing) {
        FEditing = NowEditing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
    switch (Event) {
        case deUpdateState: UpdateState(); break;
        case deFieldChange:
            if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
            break;
        case deRecordChange:
            if (!FUpdating) RecordChanged(nullptr);
            break;
        case deDataSetChange: DataSetChanged(); break;
        case deDataSetScroll: DataSetScrolled(static_cast<int>(Info)); break;
        case deLayoutChange: LayoutChanged(); break;
        case deUpdateRecord: UpdateRecord(); break;
    }
}

// TMasterDataLink

void TMasterDataLink::SetFieldNames(const AnsiString& Value) {
    FFieldNames = Value;
    FNames.clear();
    int Pos = 1;
    while (Pos <= static_cast<int>(FFieldNames.size()))
        if (AnsiString Name = ExtractFieldName(FFieldNames, Pos); !Name.empty()) FNames.push_back(std::move(Name));
    FFieldsOf = nullptr;
    FKnown = false;
}

const std::vector<TField*>& TMasterDataLink::MasterFields(const TDataSet& Master) const {
    if (FFieldsOf != &Master.Fields || FFieldsStamp != Master.Fields.Stamp() || FFields.size() != FNames.size()) {
        FFields.clear();
        for (const AnsiString& Name : FNames) FFields.push_back(Master.FindField(Name));
        FFieldsOf = &Master.Fields;
        FFieldsStamp = Master.Fields.Stamp();
    }
    return FFields;
}

std::vector<Variant> TMasterDataLink::CurrentValues() const {
    TDataSet* Master = Active() ? DataSet() : nullptr;
    if (!Master) return std::vector<Variant>(FNames.size(), Variant::Null());
    std::vector<Variant> R;
    R.reserve(FNames.size());
    for (TField* F : MasterFields(*Master)) R.push_back(F ? LinkValue(*F) : Variant::Null());
    return R;
}

bool TMasterDataLink::HoldsCurrent() const {
    if (!FKnown || FKnownActive != Active() || FValues.size() != FNames.size()) return false;
    TDataSet* Master = Active() ? DataSet() : nullptr;
    if (!Master) return std::all_of(FValues.begin(), FValues.end(), [](const Variant& V) { return V.IsNull(); });
    const std::vector<TField*>& Fields = MasterFields(*Master);
    for (std::size_t I = 0; I < Fields.size(); ++I)
        if (!(Fields[I] ? HoldsLinkValue(*Fields[I], FValues[I]) : FValues[I].IsNull())) return false;
    return true;
}

void TMasterDataLink::Accept(std::vector<Variant> Values) {
    FValues = std::move(Values);
    FKnownActive = Active();
    FKnown = true;
    FChanged = FUnsure = false;
}

bool TMasterDataLink::Changed() {
    if (FUnsure) {
        // Reading the values reads the master's pending range; if that raises, the link stays
        // unsure and the next call tries again.
        if (!HoldsCurrent()) {
            Accept(CurrentValues());
            FChanged = true;
        }
        FUnsure = false;
    }
    return FChanged;
}

bool TMasterDataLink::TakeChange() {
    const bool C = Changed();
    FChanged = false;
    return C;
}

void TMasterDataLink::Check() {
    const TDataSet* Master = Active() ? DataSet() : nullptr;
    if (Master && Master->FRangePending) {
        FUnsure = true;
    } else if (HoldsCurrent()) {
        FUnsure = false;  // the values last told still hold: nothing new to follow
        return;
    } else {
        Accept(CurrentValues());
        FChanged = true;
    }
    if (OnMasterChange.Assigned()) OnMasterChange(this);
}

VCL_CLASS_BEGIN(TDataSource, TComponent)
    Published("DataSet", &TDataSource::DataSet);
    Published("Enabled", &TDataSource::Enabled);
    Published("AutoEdit", &TDataSource::AutoEdit);
    Published("OnDataChange", &TDataSource::OnDataChange, "TDataChangeEvent");
    Published("OnStateChange", &TDataSource::OnStateChange, "TNotifyEvent");
    Published("OnUpdateData", &TDataSource::OnUpdateData, "TNotifyEvent");
VCL_CLASS_END(TDataSource, TComponent)

}  // namespace vcl
