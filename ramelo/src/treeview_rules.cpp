// What a delete, move or copy may write, told before anything is written: the rules a target
// and the records must meet, the chain of masters in a self-referencing table, and the public
// check of an action at a node.
#include <cctype>

#include "recordops.h"

namespace ramelo {

using detail::AnyNull;
using detail::DataSetOf;
using detail::FieldsNamed;
using detail::TAncestry;

namespace detail {

bool SamePhysicalTable(TDataSet* A, TDataSet* B) {
    auto* TA = dynamic_cast<TTable*>(A);
    auto* TB = dynamic_cast<TTable*>(B);
    if (!TA || !TB || !SameText(TA->TableName, TB->TableName)) return false;
    const TDatabase* DA = TA->Database();
    const TDatabase* DB = TB->Database();
    if (DA && DB) return DA == DB || DA->Path() == DB->Path();
    return SameText(TA->DatabaseName, TB->DatabaseName);
}

namespace {
// A Locate argument: the one value, or an array of them.
Variant LocateValues(const std::vector<Variant>& Values) {
    if (Values.size() == 1) return Values.front();
    Variant A = VarArrayCreate(0, static_cast<int>(Values.size()) - 1);
    for (std::size_t I = 0; I < Values.size(); ++I) A.PutElement(static_cast<int>(I), Values[I]);
    return A;
}

// The longest chain of masters climbed: a table whose links loop without reaching a record
// twice that fast is not a tree anyone browses.
constexpr std::size_t MaxAncestry = 1000;
}  // namespace

TAncestry::TAncestry(TTable* Table, TBookmark Bookmark, const AnsiString& MasterFields, const AnsiString& LinkFields) {
    std::vector<TField*> Keys = FieldsNamed(Table, MasterFields), Links = FieldsNamed(Table, LinkFields);
    const std::size_t N = Keys.size();
    std::vector<TField*> Both = Keys;
    Both.insert(Both.end(), Links.begin(), Links.end());
    std::vector<Variant> Values;
    if (N == 0 || Links.size() != N || !Table->ReadBookmarkValues(Bookmark, Both, Values)) return;
    auto Take = [&](const std::vector<Variant>& V) {
        FKeys.emplace_back(V.begin(), V.begin() + static_cast<std::ptrdiff_t>(N));
        FLinks.emplace_back(V.begin() + static_cast<std::ptrdiff_t>(N), V.end());
    };
    Take(Values);
    // The masters are looked up on a table of its own, so that no dataset the user sees moves.
    std::unique_ptr<TTable> Probe;
    while (FKeys.size() < MaxAncestry && !AnyNull(FLinks.back()) && !HasKey(FLinks.back())) {
        if (!Probe) {
            Probe = std::make_unique<TTable>(nullptr);
            Probe->DatabaseName = Table->DatabaseName;
            Probe->TableName = Table->TableName;
            Probe->Open();
            Keys = FieldsNamed(Probe.get(), MasterFields);
            Links = FieldsNamed(Probe.get(), LinkFields);
        }
        if (!Probe->Locate(MasterFields, LocateValues(FLinks.back()), {})) break;
        std::vector<Variant> Next = ValuesOf(Keys);
        const std::vector<Variant> Up = ValuesOf(Links);
        Next.insert(Next.end(), Up.begin(), Up.end());
        Take(Next);
    }
}

bool TAncestry::HasKey(const std::vector<Variant>& Key) const {
    return std::find(FKeys.begin(), FKeys.end(), Key) != FKeys.end();
}

bool TAncestry::HasLink(const std::vector<Variant>& Key) const {
    return std::find(FLinks.begin(), FLinks.end(), Key) != FLinks.end();
}

}  // namespace detail

namespace {
AnsiString Quoted(const TTreeNode* N) { return "'" + AnsiString(N->Text()) + "'"; }
// A dataset as the user knows it: a table by its name, else as the application named it.
AnsiString NameOf(const TDataSet* D) {
    if (const auto* T = dynamic_cast<const TTable*>(D)) return "table '" + AnsiString(T->TableName) + "'";
    return D->GetName().empty() ? AnsiString("the level's dataset") : D->GetName();
}
// The same at the start of a sentence.
AnsiString SubjectOf(const TDataSet* D) {
    AnsiString S = NameOf(D);
    S[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(S[0])));
    return S;
}
}  // namespace

AnsiString TDBCommonTreeView::Why_NotTarget(TTreeNode* Target, TRameloViewAction Action) {
    auto* T = dynamic_cast<TRameloNode*>(Target);
    if (!T || T->Level() == 0) return "The root has no record to put records under";
    if (T->Level() >= FLevelCount) return Quoted(T) + " is on the last level: no records go under it";
    if (!T->Bookmark()) return Quoted(T) + " has no record";
    TList* Selection = Get_SelectedNodes();
    if (Selection->Count() == 0) return "No record is checked";
    if (Selection->IndexOf(T) >= 0) return Quoted(T) + " is one of the records to be written";
    const auto* First = static_cast<TTreeNode*>(Selection->Get(0));
    const bool Children = First->Level() == T->Level();
    bool Writes = Children, AllUnder = true;
    for (int I = 0; I < Selection->Count() && !Children; ++I)
        if (const auto* N = static_cast<TTreeNode*>(Selection->Get(I)); N->Level() == T->Level() + 1) {
            Writes = true;
            AllUnder = AllUnder && N->Parent() == T;
        }
    if (!Writes) return "No checked record lies on the level of " + Quoted(T) + " or on the level below it";
    if (Action == tvpCutSelect && !Children && AllUnder) return "The records are under " + Quoted(T) + " already";
    // The rest asks the database: the target's key and, in a table under itself, its masters.
    try {
        TDataSource* SourceSource = Get_CurrentDataSource(T);
        auto* Source = dynamic_cast<TTable*>(SourceSource ? static_cast<TDataSet*>(SourceSource->DataSet) : nullptr);
        TDataSet* TD = DataSetOf(T);
        if (!Source || !TD || !TD->Active || T->BookmarkIssuer() != TD) return {};
        const AnsiString MasterFields = Source->MasterFields;
        const std::vector<TField*> KeyFields = FieldsNamed(TD, MasterFields);
        if (KeyFields.empty()) return {};
        std::vector<Variant> Key;
        if (!TD->ReadBookmarkValues(T->Bookmark(), KeyFields, Key)) return "The record of " + Quoted(T) + " is gone";
        if (AnyNull(Key)) return Quoted(T) + " has no key (" + MasterFields + ") to put records under";
        if (Action != tvpCutSelect || !detail::SamePhysicalTable(Source, TD)) return {};
        const AnsiString Links = Get_IndexFieldNames(Source);
        if (Links.empty()) return {};
        const TAncestry Masters(static_cast<TTable*>(TD), T->Bookmark(), MasterFields, Links);
        for (int I = 0; I < Selection->Count(); ++I) {
            auto* N = static_cast<TRameloNode*>(Selection->Get(I));
            TDataSet* ND = DataSetOf(N);
            const bool Written = Children ? N->Level() == T->Level() : N->Level() == T->Level() + 1;
            std::vector<Variant> NodeKey;
            if (!Written || !ND || !ND->Active || N->BookmarkIssuer() != ND ||
                !ND->ReadBookmarkValues(N->Bookmark(), FieldsNamed(ND, MasterFields), NodeKey))
                continue;
            // Moving a record under itself or under a record below it cuts the branch off.
            if (Children ? Masters.HasLink(NodeKey) : Masters.HasKey(NodeKey))
                return Quoted(T) + (Children ? " is one of the records under " + Quoted(N) + ", or lies below one"
                                             : " is the record of " + Quoted(N) + ", or lies below it") +
                       ": no record can be moved under itself";
        }
    } catch (const EDatabaseError& E) {
        return E.Message;
    }
    return {};
}

AnsiString TDBCommonTreeView::Why_NotWritable(TDataSet* Source, TRameloViewAction Action) {
    if (!Source) return "The level has no dataset";
    auto* Table = dynamic_cast<TTable*>(Source);
    const AnsiString Verb = Action == tvpCutSelect ? "moved" : "copied";
    if (!Table) return SubjectOf(Source) + " is not a table: its records cannot be " + Verb;
    try {
        if (AnsiString Why = Table->ReadOnlyReason(); !Why.empty()) return Why;
        const AnsiString MasterFields = Table->MasterFields;
        if (MasterFields.empty() || !Table->MasterSource) return SubjectOf(Table) + " has no link to a master (MasterFields)";
        const AnsiString Links = Get_IndexFieldNames(Table);
        if (Links.empty())
            return SubjectOf(Table) + " is not ordered by a named index of its link fields (" + MasterFields +
                   "): its records cannot be " + Verb;
        const std::vector<TField*> LinkFields = FieldsNamed(Table, Links);
        if (LinkFields.size() > FieldsNamed(Table->MasterSource->DataSet, MasterFields).size())
            return "The index of " + NameOf(Table) + " has more fields (" + Links + ") than its link to the master (" +
                   MasterFields + ")";
        if (Action != tvpCopySelect) return {};
        // A copy takes a key of its own when the database assigns it or a link field is part of
        // it; any other key would be copied along, and the copy refused as a duplicate.
        for (int I = 0; I < Table->IndexDefs->Count(); ++I) {
            const TIndexDef* Def = Table->IndexDefs->Items(I);
            if (!Def->Options().Contains(ixPrimary)) continue;
            const std::vector<TField*> KeyFields = FieldsNamed(Table, Def->Fields());
            const bool OwnKey = std::any_of(KeyFields.begin(), KeyFields.end(), [&](TField* F) {
                return F->DataType() == ftAutoInc || std::find(LinkFields.begin(), LinkFields.end(), F) != LinkFields.end();
            });
            if (!KeyFields.empty() && !OwnKey)
                return "A copy of a record of " + NameOf(Table) + " would repeat its key (" + Def->Fields() +
                       "), which the database does not assign";
        }
    } catch (const EDatabaseError& E) {
        return E.Message;
    }
    return {};
}

TActionCheck TDBCommonTreeView::Check_Action(TRameloNode* Node, TRameloViewAction Action) {
    auto No = [](AnsiString Why) { return TActionCheck{false, std::move(Why)}; };
    if (!Node) return No("There is no node there");
    const bool OneSelect = FSelectStrategy == tssOneSelect;
    TList* Selection = Get_SelectedNodes();
    auto Records = [&]() -> AnsiString {
        if (Selection->Count() == 0) return OneSelect ? "No record is selected" : "No record is checked";
        for (int I = 0; I < Selection->Count(); ++I)
            if (static_cast<TTreeNode*>(Selection->Get(I))->Level() == 0) return "The root has no record";
        return {};
    };
    switch (Action) {
        case tvpNoAction:
        case tvpExpandNode:
        case tvpCollapseNode:
        case tvpInsertNew: return {};
        case tvpChangeSelect:
            if (OneSelect) return No("Check marks are off: one node at a time is selected");
            if (!Is_NodeToCheck(Node)) return No(Quoted(Node) + " cannot be checked");
            return {};
        case tvpClearSelect:
        case tvpRefreshSelect:
            if (OneSelect || Selection->Count() == 0) return No("No node is checked");
            return {};
        case tvpDeleteSelect: {
            if (AnsiString Why = Records(); !Why.empty()) return No(Why);
            for (int I = 0; I < Selection->Count(); ++I) {
                TDataSet* D = DataSetOf(static_cast<TRameloNode*>(Selection->Get(I)));
                if (!D) return No(Quoted(static_cast<TTreeNode*>(Selection->Get(I))) + " has no record");
                if (AnsiString Why = D->ReadOnlyReason(); !Why.empty()) return No(Why);
            }
            return {};
        }
        case tvpCutSelect:
        case tvpCopySelect: {
            if (AnsiString Why = Records(); !Why.empty()) return No(Why);
            // The paste decides whether the records themselves or their children are written:
            // one of the two must be possible.
            const auto* First = static_cast<TRameloNode*>(Selection->Get(0));
            const AnsiString Why = Why_NotWritable(DataSetOf(First), Action);
            if (Why.empty()) return {};
            if (First->Level() < FLevelCount) {
                TDataSource* Below = Get_CurrentDataSource(const_cast<TRameloNode*>(First));
                if (Below && Why_NotWritable(Below->DataSet, Action).empty()) return {};
            }
            return No(Why);
        }
        case tvpPasteSelect: {
            if (FClipboardAction == tvpNoAction) return No("Nothing was cut or copied");
            if (OneSelect && !ClipboardNode()) return No("The record that was cut or copied is no longer in the tree");
            AnsiString Why;
            With_PasteSelection([&] {
                Why = Why_NotTarget(Node, FClipboardAction);
                if (Why.empty()) {
                    TDataSource* Below = Get_CurrentDataSource(Node);
                    Why = Why_NotWritable(Below ? static_cast<TDataSet*>(Below->DataSet) : nullptr, FClipboardAction);
                }
            });
            return Why.empty() ? TActionCheck{} : No(Why);
        }
    }
    return {};
}

}  // namespace ramelo
