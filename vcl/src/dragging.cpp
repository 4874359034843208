// The drag manager: starts a drag past the threshold, tells the controls under the pointer,
// drops or cancels, and ends every drag with the source's DoEndDrag.
#include <cstdlib>

#include "vcl/controls.h"
#include "vcl/forms.h"

namespace vcl {

TDragManager& TDragManager::Instance() {
    static TDragManager M;
    return M;
}

void TDragManager::Begin(TControl* Source, bool Immediate, int Threshold) {
    if (FSource || !Source) return;
    FSource = Source;
    FTarget = nullptr;
    FAccepted = false;
    FStarted = false;
    FThreshold = Threshold;
    FStart = FLast;
    if (Immediate) {
        FStarted = true;
        PointerMoved(FLast);
    }
}

TControl* TDragManager::TargetAt(TPoint P) const {
    if (!FSource) return nullptr;
    const TControl* Top = FSource;
    while (Top->GetParent()) Top = Top->GetParent();
    if (auto* F = dynamic_cast<const TCustomForm*>(Top)) return const_cast<TCustomForm*>(F)->ControlAtScreen(P);
    if (auto* W = dynamic_cast<const TWinControl*>(Top)) {
        const TPoint C = W->ScreenToClient(P);
        const TPoint O = W->ClientOffset();
        if (!PtInRect({0, 0, W->GetWidth(), W->GetHeight()}, {C.X + O.X, C.Y + O.Y})) return nullptr;
        TControl* Hit = W->ControlAtPos(C, false, true);
        return Hit ? Hit : const_cast<TWinControl*>(W);
    }
    const TPoint C = Top->ScreenToClient(P);
    return PtInRect(Top->GetClientRect(), C) ? const_cast<TControl*>(Top) : nullptr;
}

void TDragManager::Send(TControl* Target, TDragMessage Message, TPoint P) {
    const TPoint C = Target->ScreenToClient(P);
    TDragRec D{Message, FSource, C.X, C.Y, false};
    Target->Perform(CM_DRAG, 0, reinterpret_cast<LPARAM>(&D));
    if ((Message == dmDragEnter || Message == dmDragMove) && FTarget == Target) FAccepted = D.Accept;
}

void TDragManager::PointerMoved(TPoint P) {
    FLast = P;
    if (!FSource) return;
    if (!FStarted) {
        if (std::abs(P.X - FStart.X) < FThreshold && std::abs(P.Y - FStart.Y) < FThreshold) return;
        FStarted = true;
    }
    TControl* T = TargetAt(P);
    if (T == FTarget) {
        if (T) Send(T, dmDragMove, P);
        return;
    }
    if (TControl* Old = FTarget) {
        FTarget = nullptr;
        FAccepted = false;
        Send(Old, dmDragLeave, P);
    }
    // The leave may have ended the drag or destroyed the control about to be entered.
    if (!FSource || !FStarted) return;
    TControlGuard Guard(T);
    if (!Guard) T = nullptr;
    FTarget = T;
    FAccepted = false;
    if (T) Send(T, dmDragEnter, P);
}

void TDragManager::Finish(TPoint P, bool Drop) {
    if (!FSource) return;
    FLast = P;
    TControlGuard Source(FSource);
    TControlGuard Target(FTarget);
    const bool Started = FStarted, Dropped = Drop && FAccepted && FTarget;
    FSource = FTarget = nullptr;
    FStarted = FAccepted = false;
    if (!Started) return;  // a pending drag that never moved far enough is no drag
    auto EndAtSource = [&] {
        if (TControl* S = Source.Control()) {
            TControl* T = Dropped ? Target.Control() : nullptr;
            const TPoint C = T ? T->ScreenToClient(P) : S->ScreenToClient(P);
            S->DoEndDrag(T, C.X, C.Y);
        }
    };
    try {
        if (TControl* T = Target.Control()) {
            const TPoint C = T->ScreenToClient(P);
            TDragRec D{Dropped ? dmDragDrop : dmDragLeave, Source.Control(), C.X, C.Y, false};
            T->Perform(CM_DRAG, 0, reinterpret_cast<LPARAM>(&D));
        }
    } catch (...) {
        // A drop that fails still ends the drag at its source; the drop's error goes on.
        try {
            EndAtSource();
        } catch (...) {
        }
        throw;
    }
    EndAtSource();
}

void TDragManager::ControlDestroyed(TControl* Control) {
    if (FSource == Control) {
        TControl* Target = FStarted && FTarget != Control ? FTarget : nullptr;
        FSource = FTarget = nullptr;
        FStarted = FAccepted = false;
        // The control under the pointer hears the drag leave, as on a cancel; the source is
        // half destroyed already, so the message carries none.
        if (Target && !Target->ComponentState().Contains(csDestroying)) {
            const TPoint C = Target->ScreenToClient(FLast);
            TDragRec D{dmDragLeave, nullptr, C.X, C.Y, false};
            Target->Perform(CM_DRAG, 0, reinterpret_cast<LPARAM>(&D));
        }
    } else if (FTarget == Control) {
        FTarget = nullptr;
        FAccepted = false;
    }
}

}  // namespace vcl
