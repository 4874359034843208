// What delete, move and copy share: a process list whose every entry holds a guard on its
// node, the refreshing of the processed nodes' parents, the counting of what reached the
// database, and field look-ups by name lists.
#pragma once

#include <algorithm>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "finally.h"
#include "ramelo.h"

namespace ramelo::detail {

// A process list that knows which of its nodes still exist. Each entry holds a guard on its
// node from the moment it is added, so an entry whose node was destroyed since (with a checked
// ancestor, or by a parent's refresh) reads as gone. Sorted or not is fixed from the start;
// equal keys are all kept, so no node is ever dropped from the list.
class TProcessList : public TStringList {
public:
    explicit TProcessList(bool Sorted) {
        SetDuplicates(dupAccept);
        SetSorted(Sorted);
    }

    int AddObject(const AnsiString& S, TObject* Obj) override {
        const int Before = Count();
        const int Index = TStringList::AddObject(S, Obj);
        if (Count() > Before) FGuards.insert(FGuards.begin() + Index, MakeGuard(Obj));
        return Index;
    }
    void InsertObject(int Index, const AnsiString& S, TObject* Obj) override {
        TStringList::InsertObject(Index, S, Obj);
        FGuards.insert(FGuards.begin() + Index, MakeGuard(Obj));
    }
    void PutObject(int Index, TObject* Obj) override {
        TStringList::PutObject(Index, Obj);
        FGuards[static_cast<std::size_t>(Index)] = MakeGuard(Obj);
    }
    void Delete(int Index) override {
        TStringList::Delete(Index);
        FGuards.erase(FGuards.begin() + Index);
    }
    void Clear() override {
        TStringList::Clear();
        FGuards.clear();
    }

    // Takes the last entry off the list: its node, or null when that node no longer exists.
    TRameloNode* TakeLast() {
        TTreeNode* Node = FGuards.back()->Node();
        Delete(Count() - 1);
        return static_cast<TRameloNode*>(Node);
    }
    // Whether a node still listed lies in Ancestor's branch.
    bool HoldsBranchOf(const TTreeNode* Ancestor) const {
        for (const auto& G : FGuards)
            if (G->Node() && G->Node()->HasAsParent(Ancestor)) return true;
        return false;
    }

private:
    static std::unique_ptr<TTreeNodeGuard> MakeGuard(TObject* Obj) {
        return std::make_unique<TTreeNodeGuard>(dynamic_cast<TTreeNode*>(Obj));
    }
    std::vector<std::unique_ptr<TTreeNodeGuard>> FGuards;
};

// Refreshes each parent once per run of processed nodes under it. A refresh rebuilds the
// parent's children, so a parent whose branch still has nodes waiting in the list (its checked
// children were not listed one after another) is refreshed at the end instead.
class TParentRefresh {
public:
    explicit TParentRefresh(const TProcessList& List) : FList(List) {}

    // The nodes processed from now on lie under Parent.
    void Enter(TTreeNode* Parent) {
        if (Last() == Parent) return;
        // Refreshing the previous parent runs handlers, which may destroy this one.
        TTreeNodeGuard Next(Parent);
        FDeferred.remove_if([&](const TTreeNodeGuard& G) { return G.Node() == Parent; });
        if (TTreeNode* Previous = Last()) {
            if (FList.HoldsBranchOf(Previous)) {
                FDeferred.emplace_back(Previous);
            } else {
                FRefreshed.emplace_back(Previous);
                Refresh(Previous);
            }
        }
        FLast.emplace(Next.Node());
    }
    // Every write of the run so far was rolled back: the parents refreshed since it began show
    // records as they were before, so they are refreshed again at the end.
    void Lost() {
        for (const TTreeNodeGuard& G : FRefreshed)
            if (G && G.Node() != Last() &&
                std::none_of(FDeferred.begin(), FDeferred.end(), [&](const TTreeNodeGuard& D) { return D.Node() == G.Node(); }))
                FDeferred.emplace_back(G.Node());
    }
    // The parents still to refresh: the deferred ones, then the last one.
    void Finish(TClosingSteps& Closing) {
        for (const TTreeNodeGuard& G : FDeferred)
            if (G) Closing.Run([&] { Refresh(G.Node()); });
        if (TTreeNode* P = Last()) Closing.Run([&] { Refresh(P); });
        FDeferred.clear();
        FLast.reset();
    }
    TTreeNode* Last() const { return FLast ? FLast->Node() : nullptr; }

    static void Refresh(TTreeNode* Node) { static_cast<TRameloNode*>(Node)->Refresh(); }

private:
    const TProcessList& FList;
    std::optional<TTreeNodeGuard> FLast;
    std::list<TTreeNodeGuard> FDeferred;
    std::list<TTreeNodeGuard> FRefreshed;
};

// The records an operation wrote, each counted once its write reached the database (also when
// a handler raised after it or freed the dataset); those written in a transaction that the
// engine ended later are taken off the counters again.
class TWriteTally {
public:
    // Counts one record in Counter when DataSet wrote while Log was open; true when it did.
    bool Count(std::int32_t& Counter, const TWriteLog& Log, const TDataSet* DataSet) {
        const TWriteLog::TEntry* E = Log.Wrote(DataSet);
        if (!E) return false;
        ++Counter;
        if (E->Transaction) FInTransaction.push_back({&Counter, E->Transaction});
        return true;
    }
    // Transaction was rolled back, and with it every record written in it.
    void Lost(std::uint64_t Transaction) {
        std::erase_if(FInTransaction, [&](const TCounted& C) {
            if (C.Transaction != Transaction) return false;
            --*C.Counter;
            return true;
        });
    }
    // Takes off the records of every transaction that a database of the session holds as
    // ended by the engine, whether or not an error told the operation so: a handler of the
    // dataset's own error event may have answered the error that met the end by aborting or
    // by raising another exception. True when any record was taken off.
    bool SettleLost();

private:
    struct TCounted {
        std::int32_t* Counter;
        std::uint64_t Transaction;
    };
    std::vector<TCounted> FInTransaction;
};

// The dataset of a node's record, or none.
inline TDataSet* DataSetOf(const TRameloNode* Node) {
    TDataSource* DS = Node ? Node->DataSource() : nullptr;
    return DS ? static_cast<TDataSet*>(DS->DataSet) : nullptr;
}

// The fields of DataSet named in a semicolon-separated list, in list order; names it lacks
// are passed over.
inline std::vector<TField*> FieldsNamed(TDataSet* DataSet, const AnsiString& FieldNames) {
    std::vector<TField*> Fields;
    for (int Pos = 1; Pos <= static_cast<int>(FieldNames.size());)
        if (TField* F = DataSet->FindField(ExtractFieldName(FieldNames, Pos))) Fields.push_back(F);
    return Fields;
}

// The current values of Fields.
inline std::vector<Variant> ValuesOf(const std::vector<TField*>& Fields) {
    std::vector<Variant> Values;
    for (TField* F : Fields) Values.push_back(F->Value());
    return Values;
}

inline bool AnyNull(const std::vector<Variant>& Values) {
    return std::any_of(Values.begin(), Values.end(), [](const Variant& V) { return V.IsNull() || V.IsEmpty(); });
}

// Whether D stands, browsing, on the record of Node's bookmark.
inline bool StandsOn(TDataSet* D, const TRameloNode* Node) {
    if (D->State() != dsBrowse || !Node->Bookmark()) return false;
    TBookmark Here = D->GetBookmark();
    const bool Same = Here && D->CompareBookmarks(Here, Node->Bookmark()) == 0;
    D->FreeBookmark(Here);
    return Same;
}

// Whether two datasets are tables on the same table of the same database.
bool SamePhysicalTable(TDataSet* A, TDataSet* B);

// The records of a self-referencing table from one record up through its masters: each
// record's key (the master fields its details refer to) and link (the fields that refer to its
// master), the record itself first. Read through a table of its own, so that no dataset the
// user sees moves. A link that leads to no record, or back into the chain, ends it.
class TAncestry {
public:
    // From the record of Bookmark in Table (open), through MasterFields and LinkFields.
    TAncestry(TTable* Table, TBookmark Bookmark, const AnsiString& MasterFields, const AnsiString& LinkFields);
    // Whether a record of the chain has Key as its key, or (Linked) as its link: the record of
    // Key is then the chain's start, one of its masters, or the master of one of them.
    bool HasKey(const std::vector<Variant>& Key) const;
    bool HasLink(const std::vector<Variant>& Key) const;

private:
    std::vector<std::vector<Variant>> FKeys, FLinks;
};

}  // namespace ramelo::detail

namespace ramelo {

template <class F>
void TDBCommonTreeView::With_PasteSelection(F Body) {
    // Handlers may destroy the tree on the way: the flag is put back only on a tree that stands.
    TComponentGuard Self(this);
    const bool Was = std::exchange(FPasting, true);
    detail::TryFinally(Body, [&] {
        if (Self) FPasting = Was;
    });
}

}  // namespace ramelo
