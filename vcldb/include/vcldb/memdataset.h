// A dataset held in memory, with fields defined in code: neither a table nor a query.
#pragma once

#include <memory>
#include <vector>

#include "vcldb/db.h"

namespace vcl {

// Define the fields with FieldDefs->Add, then Open (or CreateDataSet). Records keep the order
// in which they were inserted and stay while the dataset lives, also across Close and Open.
// With a MasterSource, only the records whose DetailFields equal the master's MasterFields
// values (by position) are visible.
class TMemDataSet : public TDataSet {
    VCL_DECLARE_CLASS(TMemDataSet)
public:
    explicit TMemDataSet(TComponent* AOwner);
    ~TMemDataSet() override;

    void CreateDataSet() { Open(); }
    // Removes every record.
    void EmptyDataSet();

    TDataSource* GetMasterSource() const;
    void SetMasterSource(TDataSource* Value);
    TProperty<TDataSource*, TMemDataSet, &TMemDataSet::GetMasterSource, &TMemDataSet::SetMasterSource> MasterSource{this};
    AnsiString GetMasterFields() const;
    void SetMasterFields(AnsiString Value);
    TProperty<AnsiString, TMemDataSet, &TMemDataSet::GetMasterFields, &TMemDataSet::SetMasterFields> MasterFields{this};
    AnsiString DetailFields;

    TDataSource* GetDataSource() const override { return GetMasterSource(); }

    struct TStore;

protected:
    std::unique_ptr<TCursor> OpenCursor() override;
    void InitRecord(std::vector<Variant>& Values) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool FollowRange() override;

private:
    void MasterChanged(TObject* Sender);
    // The field numbers of DetailFields, as the open cursor follows them.
    std::vector<int> FRangeFields;
    std::shared_ptr<TStore> FStore;
    std::unique_ptr<TMasterDataLink> FMasterLink;
};

}  // namespace vcl
