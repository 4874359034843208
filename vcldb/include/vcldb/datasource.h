// Data sources and data links: how a dataset's events reach data-aware controls and detail
// datasets. A dataset tells its data sources; a data source tells its links.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/classes.h"
#include "vcl/typinfo.h"
#include "vcl/events.h"
#include "vcl/variants.h"
#include "vcldb/listeners.h"

namespace vcl {

class TDataSet;
class TDataLink;
class TField;
class TFields;
enum TDataSetState : std::uint8_t;
enum TDataEvent : std::uint8_t;

using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
    VCL_DECLARE_CLASS(TDataSource)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    // Held through free notification: the dataset's destruction clears it.
    TDataSet* GetDataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    TProperty<TDataSet*, TDataSource, &TDataSource::GetDataSet, &TDataSource::SetDataSet> DataSet{this};
    // A disabled data source tells its links nothing, as if it had no dataset.
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TProperty<bool, TDataSource, &TDataSource::GetEnabled, &TDataSource::SetEnabled> Enabled{this};
    bool AutoEdit = true;

    // The dataset's state as the links see it: dsInactive without an enabled dataset.
    TDataSetState State() const;
    // Puts the dataset into edit state when AutoEdit allows it and it is browsing.
    void Edit();

    TDataChangeEvent OnDataChange;  // the records or the current record changed (Field: the one field, or none)
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;      // before a post

    int LinkCount() const { return FLinks.Count(); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent Event, std::intptr_t Info);
    // Alive: the caller's guard of this data source, which a link's handler may free.
    void NotifyLinks(TDataEvent Event, std::intptr_t Info, const TComponentGuard& Alive);
    void UpdateState();
    void AddLink(TDataLink* Link);
    void RemoveLink(TDataLink* Link);

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    TDataSetState FState;
    TListenerList<TDataLink> FLinks;
};

// The base of everything that follows a data source: data-aware controls and master-detail
// links. Override the notifications that matter; by default a scroll and a layout change
// count as a change of the records, and a change of the records as a change of the record.
class TDataLink : public TPersistent {
public:
    TDataLink();
    ~TDataLink() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    // The data source has an open, enabled dataset.
    bool Active() const { return FActive; }
    // The dataset is in edit or insert state.
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    // Puts the dataset into edit state when it may be; answers whether it is editing now.
    bool Edit();
    // Asks the link to write its pending edit into the fields (UpdateData).
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int Distance);
    virtual void RecordChanged(TField* Field);
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent Event, std::intptr_t Info);
    void UpdateState();

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// The link of a detail dataset to its master: it watches the master's values of FieldNames
// and tells OnMasterChange only when they differ from the last ones it took (also when the
// master opens or closes). Moving the master onto a record with the same values tells nothing.
// A master whose own records wait to be read again (its master moved) is not read for this:
// the link tells, unsure, and Changed reads the values when the detail asks.
class TMasterDataLink : public TDataLink {
public:
    TMasterDataLink() = default;

    const AnsiString& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const AnsiString& Value);
    // The master's current values of FieldNames (null for a field the master lacks, and all
    // null when the master is not active).
    std::vector<Variant> CurrentValues() const;
    // Records Values as the ones the detail now follows.
    void Accept(std::vector<Variant> Values);
    // Whether the values differ from the ones the detail last took (by Accept or TakeChange);
    // an unsure link reads them now. Values are then the master's current ones.
    bool Changed();
    // Changed, and the detail takes the values: the next call answers false until they change.
    bool TakeChange();
    // The values last told (or accepted).
    const std::vector<Variant>& Values() const { return FValues; }

    TNotifyEvent OnMasterChange;

protected:
    void ActiveChanged() override { Check(); }
    void DataSetChanged() override { Check(); }
    void DataSetScrolled(int) override { Check(); }
    void RecordChanged(TField*) override {}

private:
    void Check();
    // The master's current values are the ones taken, compared in place.
    bool HoldsCurrent() const;
    // The master's fields of FieldNames (null for one it lacks), looked up again only when its
    // field list changed.
    const std::vector<TField*>& MasterFields(const TDataSet& Master) const;

    AnsiString FFieldNames;
    std::vector<AnsiString> FNames;  // FieldNames, split
    std::vector<Variant> FValues;
    mutable std::vector<TField*> FFields;
    mutable const TFields* FFieldsOf = nullptr;
    mutable std::uint64_t FFieldsStamp = 0;
    bool FKnownActive = false;
    bool FKnown = false;
    bool FChanged = false;  // told of values the detail has not taken yet
    bool FUnsure = false;   // told while the master's values were not known
};

}  // namespace vcl
