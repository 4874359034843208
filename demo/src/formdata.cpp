// The demo's chain in a form file: writing the datasets and the tree the demo builds, and
// building them again from such a file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "chaindata.h"
#include "schema.h"

namespace demo {

using namespace vcl;
using namespace ramelo;

namespace {

bool IsParam(const AnsiString& Line, const char* Name) {
    const std::size_t Eq = Line.find('=');
    return Eq != AnsiString::npos && SameText(Line.substr(0, Eq), Name);
}

TFormValue Value(TFormValueKind Kind, const AnsiString& Text, int Line) {
    TFormValue V;
    V.Kind = Kind;
    V.Text = Text;
    V.Line = Line;
    return V;
}

// Points every database of the form at Path: a form file names the sample database by the
// parameters it had where it was written, not by a file of this machine. A Params that is not
// a list is left to the reader to refuse.
void PointDatabases(TFormObject& Form, const std::string& Path, bool ReadOnly) {
    for (TFormObject& O : Form.Children) {
        if (!SameText(O.ClassName, "TDatabase")) continue;
        auto P = std::find_if(O.Properties.begin(), O.Properties.end(),
                              [](const TFormProperty& Q) { return SameText(Q.Name, "Params.Strings"); });
        if (P == O.Properties.end()) {
            O.Properties.push_back({"Params.Strings", Value(fvList, "", O.Line), O.Line, {}});
            P = O.Properties.end() - 1;
        }
        if (P->Value.Kind != fvList) continue;
        std::vector<TFormValue>& Items = P->Value.Items;
        std::erase_if(Items, [](const TFormValue& V) {
            return V.Kind == fvString && (IsParam(V.Text, "PATH") || IsParam(V.Text, "READ ONLY"));
        });
        Items.push_back(Value(fvString, "PATH=" + Path, P->Line));
        if (ReadOnly) Items.push_back(Value(fvString, "READ ONLY=TRUE", P->Line));
        P->Source.clear();
    }
}

std::string ReadFormFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error(Path + ": " + std::strerror(errno));
    // One byte past the limit is enough for the parser to refuse the file as too large.
    std::string Text(MaxFormFileSize + 1, '\0');
    In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
    if (In.bad()) throw std::runtime_error(Path + ": cannot be read");
    Text.resize(static_cast<std::size_t>(In.gcount()));
    return Text;
}

}  // namespace

AnsiString TChainData::FormText(TTreeSelectStrategy Strategy) {
    const std::unique_ptr<TRameloView> Tree(new TRameloView(FOwner.get()));
    Tree->Name = "Tree";
    SetUpTree(*Tree, Strategy);
    // AfterOpen is the demo's own hook, no handler of a form: it is bound again on reading.
    for (const TDataLevel& L : FLevels) L.DataSet->AfterOpen = TDataSetNotifyEvent();
    struct TRebind {
        TChainData& Data;
        ~TRebind() {
            for (const TDataLevel& L : Data.FLevels) L.DataSet->AfterOpen = TDataSetNotifyEvent(&Data, &TChainData::FieldsOpened);
        }
    } Rebind{*this};
    return WriteComponentText(*FOwner);
}

void TChainData::SetUpTree(TRameloView& Tree, TTreeSelectStrategy Strategy) const {
    if (FTreeForm) {
        for (const TFormProperty& P : FTreeForm->Properties) ReadProperty(*FOwner, Tree, P);
        return;
    }
    Tree.Align = alClient;
    Tree.RootText = "All " + FLevels.front().Title;
    Tree.SelectStrategy = Strategy;
    Tree.LastDataSource = LastDataSource();
    Tree.DragMode = dmAutomatic;
    Tree.InsertStrategy = tisInsert;
}

std::unique_ptr<TChainData> TChainData::FromForm(const std::string& FormPath, const std::string& DatabasePath,
                                                 bool ReadOnly) {
    TFormObject Form;
    try {
        Form = ParseForm(ReadFormFile(FormPath));
    } catch (const EReadError& E) {
        throw std::runtime_error(FormPath + ": " + E.Message);
    }
    PrepareSample(DatabasePath, ReadOnly);
    std::unique_ptr<TChainData> D(new TChainData(DatabasePath));
    try {
        D->ReadForm(std::move(Form), ReadOnly);
    } catch (const std::exception& E) {
        throw std::runtime_error(FormPath + ": " + E.what());
    }
    return D;
}

void TChainData::ReadForm(TFormObject Form, bool ReadOnly) {
    // The tree is the demo's own: its object stays out of the read, and its properties are
    // set on the demo's tree.
    const auto Tree = std::find_if(Form.Children.begin(), Form.Children.end(),
                                   [](const TFormObject& O) { return SameText(O.ClassName, "TRameloView"); });
    if (Tree == Form.Children.end()) throw EReadError(Form.Line, "The form has no TRameloView");
    FTreeForm = std::move(*Tree);
    Form.Children.erase(Tree);
    // Without a database of its own, a dataset would take its DatabaseName for a file.
    if (std::none_of(Form.Children.begin(), Form.Children.end(),
                     [](const TFormObject& O) { return SameText(O.ClassName, "TDatabase"); }))
        throw EReadError(Form.Line, "The form has no TDatabase");
    PointDatabases(Form, FPath, ReadOnly);
    ReadComponentForm(FOwner.get(), Form);
    for (int I = 0; I < FOwner->ComponentCount() && !FDatabase; ++I)
        FDatabase = dynamic_cast<TDatabase*>(FOwner->Components(I));
    Connect();  // when the file left it closed

    // The chain runs from the tree's data source up through each dataset's master.
    const auto Last = std::find_if(FTreeForm->Properties.begin(), FTreeForm->Properties.end(),
                                   [](const TFormProperty& P) { return SameText(P.Name, "LastDataSource"); });
    if (Last == FTreeForm->Properties.end() || Last->Value.Kind != fvIdent || SameText(Last->Value.Text, "nil"))
        throw EReadError(FTreeForm->Line, "The tree has no LastDataSource");
    std::vector<TDataSource*> Sources;
    for (auto* S = dynamic_cast<TDataSource*>(FOwner->FindComponent(Last->Value.Text)); S;) {
        if (std::find(Sources.begin(), Sources.end(), S) != Sources.end())
            throw EReadError(Last->Line, "The masters of " + Last->Value.Text + " form a loop");
        Sources.insert(Sources.begin(), S);
        auto* DataSet = dynamic_cast<TDBDataSet*>(S->DataSet());
        if (!DataSet) throw EReadError(Last->Line, S->GetName() + " has no database dataset");
        S = DataSet->GetDataSource();
    }
    if (Sources.empty()) throw EReadError(Last->Line, Last->Value.Text + " is not a data source of the form");

    std::vector<TChainLevel> Chain;
    for (TDataSource* S : Sources) {
        auto* DataSet = static_cast<TDBDataSet*>(S->DataSet());
        TChainLevel Level{DataSet->GetName(), "", "", "", ""};
        if (auto* Table = dynamic_cast<TTable*>(DataSet)) {
            Level.Table = Table->TableName();
            Level.MasterFields = Table->MasterFields();
            Level.LinkFields = Table->IndexFieldNames();
            if (Level.LinkFields.empty() && !Table->IndexName().empty()) {
                Table->IndexDefs->Update();
                if (const TIndexDef* Index = Table->IndexDefs->Find(Table->IndexName())) Level.LinkFields = Index->Fields();
            }
        }
        int Seen = 1;
        for (const TChainLevel& L : Chain) Seen += SameText(L.Table, Level.Table);
        FLevels.push_back({Level.Table, Seen == 1 ? Level.Table : Level.Table + " (" + std::to_string(Seen) + ")",
                           Level.LinkFields, Level.MasterFields, DataSet, S, {}});
        Chain.push_back(Level);
    }
    // The top level's key is what its detail refers to.
    if (Chain.size() > 1 && Chain[0].LinkFields.empty()) FLevels[0].LinkFields = Chain[0].LinkFields = Chain[1].MasterFields;
    std::vector<std::string> Tables;
    for (const TChainLevel& L : Chain) Tables.push_back(L.Table);
    SetDefaultDisplayFields(Chain, TSchema::Read(FDatabase->Connection(), Tables));
    for (const TDataLevel& L : FLevels) {
        L.DataSet->AfterOpen = TDataSetNotifyEvent(this, &TChainData::FieldsOpened);
        if (L.DataSet->Active()) FieldsOpened(L.DataSet);
    }
    OpenAll();
    // A tree property that cannot be set shows here, while the message still reaches the
    // command line.
    TRameloView Probe(nullptr);
    SetUpTree(Probe, tssMultiSelect);
}

}  // namespace demo
