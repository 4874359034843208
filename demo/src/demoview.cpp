// The demo tree's node text.
#include "demoview.h"

namespace demo {

using namespace vcl;
using namespace ramelo;

namespace {

// Builds a node's text from a dataset's fields in two passes, so that integer, float and
// auto-increment values follow all others.
bool Numeric(const TField* F) {
    const TFieldType T = F->DataType();
    return T == ftInteger || T == ftFloat || T == ftAutoInc;
}

}  // namespace

AnsiString TDemoTreeView::Build_DisplayString(TDataSet* DataSet) {
    AnsiString Text;
    for (const bool NumericPass : {false, true})
        for (int I = 0; I < DataSet->FieldCount(); ++I) {
            TField* F = DataSet->Fields[I];
            const bool Counted = DisplayStrategy == ndsOnVisible ? F->Visible() : F->Tag != 0;
            // Each counted field gets through in exactly one pass: 7, Ann, 9 comes out as Ann, 7,
            // 9.
            if (!Counted || Numeric(F) != NumericPass) continue;
            const AnsiString Value = F->DisplayText();
            if (Value.empty()) continue;
            if (!Text.empty()) Text += SeparatorString;
            Text += Value;
        }
    return Text;
}

}  // namespace demo
