// The demo's tree: the component with a node text that reads well on real rows.
#pragma once

#include <ramelo.h>

namespace demo {

class TDemoTreeView : public ramelo::TRameloView {
public:
    using ramelo::TRameloView::TRameloView;

protected:
    // The fields the display strategy counts, the text fields before the numeric ones (each
    // group in the dataset's order), with empty values left out so that no separator doubles.
    vcl::AnsiString Build_DisplayString(vcl::TDataSet* DataSet) override;
};

}  // namespace demo
