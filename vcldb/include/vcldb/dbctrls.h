// Data-aware controls: TDBText, a label that shows one field of a data source's current record.
#pragma once

#include <memory>

#include "vcl/stdctrls.h"
#include "vcldb/db.h"

namespace vcl {

// Shows the display text of DataField in the current record of DataSource's dataset, and
// follows the dataset as it moves, re-reads or changes the field. It is empty while the
// dataset is closed or has no such field.
class TDBText : public TLabel {
    VCL_DECLARE_CLASS(TDBText)
public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;

    // Held through free notification.
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* Value);
    TProperty<TDataSource*, TDBText, &TDBText::GetDataSource, &TDBText::SetDataSource> DataSource{this};
    AnsiString GetDataField() const { return FDataField; }
    void SetDataField(AnsiString Value);
    TProperty<AnsiString, TDBText, &TDBText::GetDataField, &TDBText::SetDataField> DataField{this};

    // The field shown, null while there is none.
    TField* Field() const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    class TLink;
    void DataChange();

    std::unique_ptr<TLink> FDataLink;
    AnsiString FDataField;
};

}  // namespace vcl
