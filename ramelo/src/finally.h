// Try/finally for operations whose paired state (painting lock, control lock, begin/end
// notification) must be restored whichever way they end.
#pragma once

#include <exception>
#include <utility>

namespace ramelo::detail {

// Runs each closing step even when an earlier one throws; the first exception goes on once
// all steps have run.
class TClosingSteps {
public:
    template <class F>
    void Run(F&& Step) {
        try {
            Step();
        } catch (...) {
            if (!FFirst) FFirst = std::current_exception();
        }
    }
    void Finish() {
        if (FFirst) std::rethrow_exception(std::exchange(FFirst, nullptr));
    }

private:
    std::exception_ptr FFirst;
};

// Runs Body, then Finally, whichever way Body ends. When both throw, Body's exception wins.
template <class B, class F>
void TryFinally(B&& Body, F&& Finally) {
    try {
        Body();
    } catch (...) {
        try {
            Finally();
        } catch (...) {
        }
        throw;
    }
    Finally();
}

}  // namespace ramelo::detail
