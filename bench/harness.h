// What the benchmarks measure with: statements and rows counted from the engine for both
// sides alike, heap counted from the allocator, and repeated, interleaved timings reduced to
// medians.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Statements started and rows produced by every SQLite connection of the process, the
// project's and the reference's alike (the counting hook is installed on each connection as
// it opens).
struct TEngineCounts {
    std::int64_t Statements = 0;
    std::int64_t Rows = 0;
};
void InstallEngineCounting();
// Counting costs a call per row; it runs only between StartCounting and StopCounting, so that
// timed runs go without it.
void StartCounting();
TEngineCounts StopCounting();

// Bytes handed out by operator new and not yet given back, as the caller asked for them, and
// the most there were since ResetPeakHeap. Not thread-safe: the benchmarks run on one thread.
std::int64_t LiveHeap();
std::int64_t PeakHeap();
void ResetPeakHeap();
// Every byte the C allocator has handed out and not got back (operator new, SQLite, ...).
std::int64_t AllocatorInUse();

double Seconds(std::chrono::steady_clock::duration D);
double Median(std::vector<double> Values);

// Runs Setup (untimed) then Timed, Repeat times; the median of the timed parts in seconds.
struct TTimedSide {
    std::function<void()> Setup;
    std::function<void()> Timed;
};
// Both sides Repeat times, taking turns, so that both see the same machine; the two medians.
std::pair<double, double> TimeInterleaved(const TTimedSide& Project, const TTimedSide& Reference, int Repeat);
double TimeOne(const TTimedSide& Side, int Repeat);
// Each side's Timed once more, untimed, with the engine's statements and rows counted: the
// project side, then the reference side. A side's Setup is the caller's to run first.
std::pair<TEngineCounts, TEngineCounts> CountBoth(const TTimedSide& Project, const TTimedSide& Reference);

// One row of the result table.
struct TResult {
    std::string Case;
    std::string Project;
    std::string Reference;
    std::string Ratio;
    std::string Target;
    std::string Met;  // yes, no, or - when not judged
};
void PrintTable(const std::vector<TResult>& Results);

std::string Fixed(double Value, int Decimals);
std::string Duration(double Seconds);
// Project over reference as "2.10x", "-" without a reference.
std::string Ratio(double Project, double Reference);

}  // namespace bench
