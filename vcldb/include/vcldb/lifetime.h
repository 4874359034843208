// Whether an object still exists after a call out to handlers that may have destroyed it.
#pragma once

namespace vcl {

// Owned by the object. An operation that raises events holds a TAlive on it and stops once
// the object is gone; the shared state goes with the last of them.
class TLifetime {
public:
    TLifetime() : FState(new TState) {}
    ~TLifetime() { End(false); }
    TLifetime(const TLifetime&) = delete;
    TLifetime& operator=(const TLifetime&) = delete;

    // Tells the operations under way that the object is gone; with Renew, those started from
    // here on (while it shuts down) get a new lifetime.
    void End(bool Renew) {
        if (!FState) return;
        FState->Ended = true;
        if (FState->Holders == 0) delete FState;
        FState = Renew ? new TState : nullptr;
    }

private:
    friend class TAlive;
    struct TState {
        int Holders = 0;
        bool Ended = false;
    };
    TState* FState;
};

class TAlive {
public:
    explicit TAlive(const TLifetime& Life) : FState(Life.FState) { ++FState->Holders; }
    ~TAlive() {
        if (--FState->Holders == 0 && FState->Ended) delete FState;
    }
    TAlive(const TAlive&) = delete;
    TAlive& operator=(const TAlive&) = delete;
    explicit operator bool() const { return !FState->Ended; }

private:
    TLifetime::TState* FState;
};

}  // namespace vcl
