// A test mode of the driver interface: while a TFaultInjector exists, every connection opened
// counts the operations it does (prepare, bind, step, commit, savepoint) and fails the one it
// was armed for with an engine error, as the engine reports it.
//
//     TFaultInjector Faults;                 // connections opened from here on are watched
//     Orders->Open();
//     Faults.Arm(3, fkDiskFull);             // the third operation from now fails
//     Orders->Post();                        // EDBEngineError "database or disk is full"
//
// Run an operation once with Arm(0) to learn how many operations it does (Count), then once
// for every n of them. The statements that undo a failed write (ROLLBACK TO, ROLLBACK) are
// never failed: they are how a failure is recovered from, and the engine fails them only on a
// corrupt file.
#pragma once

#include <cstdint>

#include "vcl/sets.h"

namespace vcl {

enum TFaultSite : std::uint8_t { fsPrepare, fsBind, fsStep, fsCommit, fsSavepoint };
using TFaultSites = TSet<TFaultSite, std::uint8_t>;
inline constexpr TFaultSites AllFaultSites{fsPrepare, fsBind, fsStep, fsCommit, fsSavepoint};

// The errors an operation can be made to fail with, each with SQLite's code and message.
enum TFaultKind : std::uint8_t { fkIOError, fkDiskFull, fkBusy, fkLocked, fkConstraint };

class TFaultInjector {
public:
    // At most one exists at a time; EInvalidOperation for a second.
    TFaultInjector();
    ~TFaultInjector();
    TFaultInjector(const TFaultInjector&) = delete;
    TFaultInjector& operator=(const TFaultInjector&) = delete;

    // Counting starts again from 0; the FailAt-th operation at one of Sites fails with Kind
    // (once). FailAt 0 only counts.
    void Arm(long FailAt, TFaultKind Kind = fkIOError, TFaultSites Sites = AllFaultSites);
    // Operations at the armed sites since the last Arm.
    long Count() const { return FCount; }
    // Whether the armed failure has happened.
    bool Fired() const { return FFired; }
    // The site of the failure that happened (meaningful once Fired).
    TFaultSite FiredAt() const { return FFiredAt; }

    // The injector in force, or null. Called by the watched connections.
    static TFaultInjector* Current();
    // Counts one operation at Site and raises the armed error when its turn has come.
    void Hit(TFaultSite Site);

private:
    long FFailAt = 0;
    long FCount = 0;
    TFaultKind FKind = fkIOError;
    TFaultSites FSites = AllFaultSites;
    bool FFired = false;
    TFaultSite FFiredAt = fsStep;
};

}  // namespace vcl
