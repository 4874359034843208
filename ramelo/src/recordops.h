// What delete, move and copy share: a process list whose every entry holds a guard on its
// node, the refreshing of the processed nodes' parents, and field look-ups by name lists.
#pragma once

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
            if (FList.HoldsBranchOf(Previous))
                FDeferred.emplace_back(Previous);
            else
                Refresh(Previous);
        }
        FLast.emplace(Next.Node());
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

}  // namespace ramelo::detail
