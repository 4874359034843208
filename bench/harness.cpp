// The counting hooks (engine trace, operator new) and the timing and table helpers.
#include "harness.h"

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>

namespace bench {

namespace {

// Measures three things: SQLite statements and rows through a trace callback, heap bytes through
// replaced allocation operators, and elapsed time reduced to medians. InstallEngineCounting has to
// run before the connections to be counted open, because OnOpen is what enters them in the set
// that SetCounting walks. StartCounting and StopCounting then swap the trace mask on those
// connections and share the one Counts. The heap side works on its own: a block from Take carries
// a header that Give reads back, so the two must agree on its layout.
TEngineCounts Counts;
bool Counting = false;
std::set<sqlite3*>& Connections() {
    static std::set<sqlite3*> S;
    return S;
}

// What P points to depends on the event: the statement for STMT and ROW, the connection for CLOSE,
// so only that case may cast it to sqlite3.
int Trace(unsigned Event, void*, void* P, void* X) {
    switch (Event) {
        case SQLITE_TRACE_STMT: {
            // Statements of triggers report their text with a leading "--": not a statement run.
            const char* Text = static_cast<const char*>(X);
            // The second character is read only once the first is a dash, so an empty text is not
            // read past its end; a null text counts as a statement.
            if (!Text || Text[0] != '-' || Text[1] != '-') ++Counts.Statements;
            break;
        }
        case SQLITE_TRACE_ROW: ++Counts.Rows; break;
        case SQLITE_TRACE_CLOSE: Connections().erase(static_cast<sqlite3*>(P)); break;
    }
    return 0;
}

// CLOSE stays in the mask while counting is off: a closed connection left in the set would be
// handed to sqlite3_trace_v2 by the next SetCounting.
unsigned Mask() { return SQLITE_TRACE_CLOSE | (Counting ? SQLITE_TRACE_STMT | SQLITE_TRACE_ROW : 0); }

// SQLite calls this as a connection opens. With the mask taken from Counting, a connection opened
// between StartCounting and StopCounting is counted at once; a result other than SQLITE_OK would
// make the open fail.
int OnOpen(sqlite3* Db, const char**, const sqlite3_api_routines*) {
    Connections().insert(Db);
    sqlite3_trace_v2(Db, Mask(), Trace, nullptr);
    return SQLITE_OK;
}

void SetCounting(bool On) {
    Counting = On;
    // Each call replaces the connection's earlier callback and mask, so switching repeatedly does
    // not count anything twice.
    for (sqlite3* Db : Connections()) sqlite3_trace_v2(Db, Mask(), Trace, nullptr);
}

}  // namespace

void InstallEngineCounting() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&OnOpen));
}

void StartCounting() {
    Counts = {};
    SetCounting(true);
}

TEngineCounts StopCounting() {
    SetCounting(false);
    return Counts;
}

// The heap counters of the replaced operator new below. The benchmarks run on one thread:
// plain counters keep the count from costing the project side more than a few instructions.
std::int64_t Live = 0, Peak = 0;

std::int64_t LiveHeap() { return Live; }
std::int64_t PeakHeap() { return Peak; }
// Starts from what is live, not from zero, so PeakHeap minus its value right after the reset is
// the growth since then.
void ResetPeakHeap() { Peak = Live; }

std::int64_t AllocatorInUse() {
    const struct mallinfo2 M = mallinfo2();
    // Large blocks that malloc maps on their own are reported in hblkhd; uordblks alone would miss
    // them.
    return static_cast<std::int64_t>(M.uordblks + M.hblkhd);
}

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

double Median(std::vector<double> V) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    // 1, 2, 4, 9 give (2 + 4) / 2 = 3, while 1, 2, 9 give V[1] = 2.
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

namespace {
double TimeOnce(const TTimedSide& Side) {
    if (Side.Setup) Side.Setup();
    const auto T0 = std::chrono::steady_clock::now();
    Side.Timed();
    return Seconds(std::chrono::steady_clock::now() - T0);
}
}  // namespace

std::pair<TEngineCounts, TEngineCounts> CountBoth(const TTimedSide& Project, const TTimedSide& Reference) {
    StartCounting();
    Project.Timed();
    // Copied out here because the next StartCounting clears the shared Counts.
    const TEngineCounts P = StopCounting();
    StartCounting();
    Reference.Timed();
    return {P, StopCounting()};
}

std::pair<double, double> TimeInterleaved(const TTimedSide& Project, const TTimedSide& Reference, int Repeat) {
    std::vector<double> P, R;
    for (int I = 0; I < Repeat; ++I) {
        // Alternate which side goes first, so that neither always finds the caches warmed.
        if (I % 2) {
            R.push_back(TimeOnce(Reference));
            P.push_back(TimeOnce(Project));
        } else {
            P.push_back(TimeOnce(Project));
            R.push_back(TimeOnce(Reference));
        }
    }
    return {Median(P), Median(R)};
}

double TimeOne(const TTimedSide& Side, int Repeat) {
    std::vector<double> T;
    for (int I = 0; I < Repeat; ++I) T.push_back(TimeOnce(Side));
    return Median(T);
}

std::string Fixed(double Value, int Decimals) {
    char B[64];
    std::snprintf(B, sizeof B, "%.*f", Decimals, Value);
    return B;
}

// Picks the largest unit that leaves at least 1 before the point: 0.00025 fails the first two
// tests and prints as "250.0 us". Anything below a microsecond, zero included, prints in whole
// nanoseconds.
std::string Duration(double S) {
    if (S >= 1) return Fixed(S, 2) + " s";
    if (S >= 1e-3) return Fixed(S * 1e3, 1) + " ms";
    if (S >= 1e-6) return Fixed(S * 1e6, 1) + " us";
    return Fixed(S * 1e9, 0) + " ns";
}

std::string Ratio(double P, double R) { return R > 0 ? Fixed(P / R, 2) + "x" : "-"; }

void PrintTable(const std::vector<TResult>& Results) {
    std::printf("| case | project | reference | ratio | target | met |\n|---|---|---|---|---|---|\n");
    for (const TResult& R : Results)
        std::printf("| %s | %s | %s | %s | %s | %s |\n", R.Case.c_str(), R.Project.c_str(), R.Reference.c_str(),
                    R.Ratio.c_str(), R.Target.c_str(), R.Met.c_str());
}

}  // namespace bench

// Every allocation through operator new is counted: a header in front of the block keeps its
// size, so that the delete knows what to take off.
namespace {

constexpr std::size_t Header = 16;  // keeps the block aligned for any fundamental type

void* Take(std::size_t Size, std::size_t Align) {
    const std::size_t Front = std::max(Header, Align);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: Align 64
    // and Size 100 give (64 + 100 + 63) / 64 * 64 = 192. An Align of 16 or less, and the 0 of the
    // plain operators, is served by malloc.
    void* Raw = Align > Header ? std::aligned_alloc(Align, (Front + Size + Align - 1) / Align * Align)
                               : std::malloc(Front + Size);
    if (!Raw) return nullptr;
    auto* P = static_cast<unsigned char*>(Raw) + Front;
    // Size and Front sit in the two words just below the block, wherever it starts; a Header of 16
    // holds both with an 8-byte size_t.
    reinterpret_cast<std::size_t*>(P)[-1] = Size;
    reinterpret_cast<std::size_t*>(P)[-2] = Front;
    bench::Live += static_cast<std::int64_t>(Size);
    bench::Peak = std::max(bench::Peak, bench::Live);
    return P;
}

void Give(void* Block) noexcept {
    if (!Block) return;
    auto* P = static_cast<unsigned char*>(Block);
    const std::size_t Size = reinterpret_cast<std::size_t*>(P)[-1];
    const std::size_t Front = reinterpret_cast<std::size_t*>(P)[-2];
    bench::Live -= static_cast<std::int64_t>(Size);
    // free needs the address malloc or aligned_alloc returned, which lies Front bytes below the
    // block: 16 for a plain one, 64 for one aligned to 64.
    std::free(P - Front);
}

void* TakeOrThrow(std::size_t Size, std::size_t Align) {
    void* P = Take(Size, Align);
    if (!P) throw std::bad_alloc();
    return P;
}

}  // namespace

// The new forms all end in Take and the delete forms in Give. One left to the standard library
// would hand Give a block without a header, or free an address that malloc never returned.
void* operator new(std::size_t S) { return TakeOrThrow(S, 0); }
void* operator new[](std::size_t S) { return TakeOrThrow(S, 0); }
void* operator new(std::size_t S, const std::nothrow_t&) noexcept { return Take(S, 0); }
void* operator new[](std::size_t S, const std::nothrow_t&) noexcept { return Take(S, 0); }
void* operator new(std::size_t S, std::align_val_t A) { return TakeOrThrow(S, static_cast<std::size_t>(A)); }
void* operator new[](std::size_t S, std::align_val_t A) { return TakeOrThrow(S, static_cast<std::size_t>(A)); }
void* operator new(std::size_t S, std::align_val_t A, const std::nothrow_t&) noexcept {
    return Take(S, static_cast<std::size_t>(A));
}
void* operator new[](std::size_t S, std::align_val_t A, const std::nothrow_t&) noexcept {
    return Take(S, static_cast<std::size_t>(A));
}
void operator delete(void* P) noexcept { Give(P); }
void operator delete[](void* P) noexcept { Give(P); }
// The size passed in is ignored, as the header already holds it; the same goes for the alignment
// in the forms below.
void operator delete(void* P, std::size_t) noexcept { Give(P); }
void operator delete[](void* P, std::size_t) noexcept { Give(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { Give(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { Give(P); }
void operator delete(void* P, std::align_val_t) noexcept { Give(P); }
void operator delete[](void* P, std::align_val_t) noexcept { Give(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { Give(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { Give(P); }
void operator delete(void* P, std::align_val_t, const std::nothrow_t&) noexcept { Give(P); }
void operator delete[](void* P, std::align_val_t, const std::nothrow_t&) noexcept { Give(P); }
