// The listeners a dataset or a data source tells of its events, told without copying the list
// for every event: a listener removed while the list is being told leaves a hole that the
// outermost telling closes, and one added meanwhile hears from the next event on.
#pragma once

#include <algorithm>
#include <vector>

namespace vcl {

template <class T>
class TListenerList {
public:
    void Add(T* Item) { FItems.push_back(Item); }
    void Remove(T* Item) {
        for (T*& X : FItems)
            if (X == Item) {
                X = nullptr;
                FHoles = true;
            }
        Close();
    }
    bool Empty() const { return !FHoles ? FItems.empty() : Count() == 0; }
    int Count() const { return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](T* X) { return X; })); }
    // Removes and returns the last listener, or null when there is none.
    T* TakeLast() {
        for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
            if (T* X = *It) {
                *It = nullptr;
                FHoles = true;
                Close();
                return X;
            }
        return nullptr;
    }

    // Calls Tell with each listener that was in the list when the call began and still is.
    // Alive tells whether the list's owner still exists: once it answers false, nothing of
    // the list (gone with its owner) is touched any more.
    template <class F, class A>
    void TellEach(F Tell, A Alive) {
        if (FItems.empty()) return;
        ++FTelling;
        const std::size_t N = FItems.size();
        try {
            for (std::size_t I = 0; I < N; ++I) {
                if (!Alive()) return;
                if (T* X = FItems[I]) Tell(X);
            }
        } catch (...) {
            if (Alive()) Leave();
            throw;
        }
        if (Alive()) Leave();
    }

private:
    void Leave() {
        --FTelling;
        Close();
    }
    // Holes are closed only while nobody walks the list.
    void Close() {
        if (FTelling > 0 || !FHoles) return;
        FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
        FHoles = false;
    }

    std::vector<T*> FItems;
    int FTelling = 0;
    bool FHoles = false;  // some items are null
};

}  // namespace vcl
