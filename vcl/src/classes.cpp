// TObject, TPersistent and TComponent: class information, ownership, names and free notification.
#include "vcl/classes.h"

#include <algorithm>

#include "vcl/typinfo.h"

namespace vcl {

// Gives objects run-time class information and manages components that own one another: an owner
// lists its components and destroys them with itself. InsertComponent and RemoveComponent change
// that list, leaving the bare bookkeeping to Insert and Remove. Two components can also link
// through FreeNotification, which records the link on both sides, so that whichever goes first
// tells the other through Notification. The destructor's order matters: it marks the branch,
// empties the guards, tells linked partners, destroys owned components and only then leaves its
// owner.
TObject::~TObject() = default;

const TMetaClass* TObject::StaticClass() {
    static TMetaClass* M = [] {
        auto* Meta = new TMetaClass("TObject", nullptr, nullptr);
        RegisterClass(Meta);
        return Meta;
    }();
    return M;
}

AnsiString TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(const TMetaClass* C) const { return ClassType()->InheritsFrom(C); }

// The last stop for overrides that do not know the type of Source: it only throws. A null Source
// is reported as nil, not dereferenced.
void TPersistent::Assign(TPersistent* Source) {
    const AnsiString From = Source ? Source->ClassName() : AnsiString("nil");
    throw EConvertError("Cannot assign a " + From + " to a " + ClassName());
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    ForgetGuards();
    SendFreeNotifications();
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SendFreeNotifications() {
    // Each partner drops its reference and forgets us.
    while (!FFreeNotifies.empty()) {
        TComponent* Other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        auto& Back = Other->FFreeNotifies;
        // The partner's half of the link goes before its handler runs, so its list no longer
        // points here. The loop rereads the end of our own list each time, as handlers may change
        // it.
        Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
        Other->Notification(this, opRemove);
    }
}

void TComponent::Destroying() {
    // The mark reaches the whole branch before anything is destroyed, so a component destroyed by
    // its owner is normally marked already and stops here.
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState << csDestroying;
    for (TComponent* C : FComponents) C->Destroying();
}

void TComponent::DestroyComponents() {
    // Last created first; each one leaves the list itself through RemoveComponent.
    while (!FComponents.empty()) {
        TComponent* C = FComponents.back();
        // Remove also clears FOwner, so C's destructor skips RemoveComponent. The siblings still
        // listed are told while C is whole.
        Remove(C);
        Notification(C, opRemove);
        C->FOwner = nullptr;
        delete C;
    }
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FComponents[static_cast<std::size_t>(Index)];
}

// Looks only at directly owned components and ignores case. An empty name matches nothing, so
// unnamed components are not found by it.
TComponent* TComponent::FindComponent(const AnsiString& AName) const {
    if (AName.empty()) return nullptr;
    for (TComponent* C : FComponents)
        if (SameText(C->FName, AName)) return C;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    // Walks up from this component through its owners, since taking one of them in would close a
    // ring.
    for (const TComponent* C = this; C; C = C->FOwner)
        if (C == AComponent) throw EInvalidOperation("A component cannot own itself or one of its owners");
    // The empty current name makes even an unchanged name count as new here. The check comes
    // before leaving the old owner, so a clash leaves AComponent where it was.
    ValidateRename(AComponent, AnsiString(), AComponent->FName);
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this) return;
    // Sent first, while AComponent is still listed and owned.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
    AComponent->FOwner = nullptr;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
    // Components on the same owner learn of each other's removal, as references between
    // siblings on one form are the common case. Iterate over a copy: handlers may destroy.
    if (Operation == opRemove) {
        // The membership test below matters: a component destroyed by an earlier handler has left
        // FComponents, so its copied pointer is skipped.
        const std::vector<TComponent*> Owned = FComponents;
        for (TComponent* C : Owned)
            if (C != AComponent && std::find(FComponents.begin(), FComponents.end(), C) != FComponents.end())
                C->Notification(AComponent, Operation);
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    auto& Other = AComponent->FFreeNotifies;
    if (std::find(Other.begin(), Other.end(), this) == Other.end()) Other.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
    auto& Other = AComponent->FFreeNotifies;
    Other.erase(std::remove(Other.begin(), Other.end(), this), Other.end());
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
    if (Value)
        FComponentState << csDesigning;
    else
        FComponentState >> csDesigning;
    if (SetChildren)
        for (TComponent* C : FComponents) C->SetDesigning(Value, true);
}

void TComponent::Loaded() { FComponentState >> csLoading; }

void TComponent::EndLoading() {
    // Loaded clears the flag, so a second call does nothing.
    if (FComponentState.Contains(csLoading)) Loaded();
}

void TComponent::ValidateRename(TComponent* AComponent, const AnsiString& CurName, const AnsiString& NewName) const {
    // A change of case alone, such as Edit1 to EDIT1, passes without a lookup.
    if (!AComponent || NewName.empty() || SameText(CurName, NewName)) return;
    TComponent* Existing = FindComponent(NewName);
    if (Existing && Existing != AComponent)
        throw EComponentError("A component named " + NewName + " already exists");
}

void TComponent::SetName(AnsiString NewName) {
    if (FName == NewName) return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    if (FOwner) FOwner->ValidateRename(this, FName, NewName);
    FName = std::move(NewName);
}

TComponentGuard* TComponentGuard::FFirst = nullptr;

// Runs before the destructor notifies anyone, so code holding a guard further up the stack reads
// null instead of a dying component.
void TComponent::ForgetGuards() {
    for (TComponentGuard* G = TComponentGuard::FFirst; G; G = G->FNext)
        if (G->FComponent == this) G->FComponent = nullptr;
}

VCL_CLASS_BEGIN(TPersistent, TObject)
VCL_CLASS_END_NO_FACTORY(TPersistent, TObject)

VCL_CLASS_BEGIN(TComponent, TPersistent)
    Published("Name", &TComponent::Name);
    Published("Tag", &TComponent::Tag);
VCL_CLASS_END(TComponent, TPersistent)

}  // namespace vcl
