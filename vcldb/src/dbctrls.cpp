// TDBText: the label that follows a field of the current record.
#include "vcldb/dbctrls.h"

namespace vcl {

// Tells the label of every change that can alter the shown text.
class TDBText::TLink : public TDataLink {
public:
    explicit TLink(TDBText* Owner) : FOwner(Owner) {}

protected:
    void ActiveChanged() override { FOwner->DataChange(); }
    void RecordChanged(TField*) override { FOwner->DataChange(); }
    void LayoutChanged() override { FOwner->DataChange(); }

private:
    TDBText* FOwner;
};

TDBText::TDBText(TComponent* AOwner) : TLabel(AOwner), FDataLink(std::make_unique<TLink>(this)) {
    Caption = "";
}

TDBText::~TDBText() { FDataLink->SetDataSource(nullptr); }

TDataSource* TDBText::GetDataSource() const { return FDataLink->DataSource(); }

void TDBText::SetDataSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    if (TDataSource* Old = FDataLink->DataSource()) RemoveFreeNotification(Old);
    FDataLink->SetDataSource(Value);
    if (Value) FreeNotification(Value);
    DataChange();
}

void TDBText::SetDataField(AnsiString Value) {
    FDataField = std::move(Value);
    DataChange();
}

TField* TDBText::Field() const {
    if (!FDataLink->Active() || FDataField.empty()) return nullptr;
    return FDataLink->DataSet()->FindField(FDataField);
}

void TDBText::DataChange() {
    const TField* F = Field();
    Caption = F ? F->DisplayText() : AnsiString();
}

void TDBText::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FDataLink->DataSource()) {
        FDataLink->SetDataSource(nullptr);
        DataChange();
    }
    TLabel::Notification(AComponent, Operation);
}

VCL_CLASS_BEGIN(TDBText, TLabel)
    Published("DataField", &TDBText::DataField);
    Published("DataSource", &TDBText::DataSource);
VCL_CLASS_END(TDBText, TLabel)

}  // namespace vcl
