// The idle prepared statements of a connection, kept by their SQL text for reuse, a bounded
// number of them: a driver's Prepare takes one from here before it prepares anew, and its
// Release gives the statement back once it has been reset.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "vcl/sysutils.h"

namespace vcl::detail {

template <class TStatement>
class TStatementCache {
public:
    // An idle statement of that text, now the caller's; null when there is none.
    TStatement* Take(const AnsiString& SQL) {
        auto It = FIdle.find(SQL);
        if (It == FIdle.end() || It->second.empty()) return nullptr;
        TStatement* S = It->second.back().release();
        It->second.pop_back();
        --FCount;
        return S;
    }
    // Keeps a reset statement for reuse; false when the cache is full, and the caller then
    // drops it (statements of one-off texts do not pile up).
    bool Keep(TStatement* Stmt) {
        if (FCount >= MaxIdle) return false;
        FIdle[Stmt->SQL()].emplace_back(Stmt);
        ++FCount;
        return true;
    }
    // Drops every idle statement (before the connection closes).
    void Clear() {
        FIdle.clear();
        FCount = 0;
    }

private:
    static constexpr std::size_t MaxIdle = 128;
    std::map<AnsiString, std::vector<std::unique_ptr<TStatement>>> FIdle;
    std::size_t FCount = 0;
};

}  // namespace vcl::detail
