// Menu items and popup menus.
#include "vcl/menus.h"

#include <algorithm>

namespace vcl {

// Builds trees of menu items and shows popup menus through the window host. A parent lists its
// children in FItems and each child points back through FParent; Insert and Remove update both
// sides. A parent deletes its children when it is destroyed or cleared, so an item meant to live
// on has to be removed first.
TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    Destroying();
    while (!FItems.empty()) delete FItems.back();  // each one leaves the list itself
    // Leaving the parent's list keeps it from deleting this item again, and is what lets the loops
    // over FItems.back() end.
    if (FParent) FParent->Remove(this);
    WindowHost().ComponentDestroyed(this);
}

TMenuItem* TMenuItem::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format("Menu index out of range (%d)", Index));
    return FItems[static_cast<std::size_t>(Index)];
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    // Walks from this item up to the root. Inserting an ancestor would close a loop, and a parent
    // that deletes its children could not cope with one.
    for (const TMenuItem* P = this; P; P = P->FParent)
        if (P == Item) throw EInvalidOperation("A menu item cannot be inserted into itself");
    if (Item->FParent) Item->FParent->Remove(Item);
    if (Index < 0 || Index > Count()) throw EListError(Format("Menu index out of range (%d)", Index));
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    if (It == FItems.end()) return;
    FItems.erase(It);
    Item->FParent = nullptr;
}

void TMenuItem::Clear() {
    while (!FItems.empty()) delete FItems.back();
}

void TMenuItem::Click() {
    if (Enabled && Visible && OnClick.Assigned()) OnClick(this);
}

// The root item has no owner, so the menu deletes it itself.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), Items(new TMenuItem(nullptr)) {}

TMenu::~TMenu() {
    delete Items;
    WindowHost().ComponentDestroyed(this);
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(TComponent* Value) {
    if (Value == FPopupComponent) return;
    // The free notification follows the pointer from the old component to the new one, so that
    // Notification can reset FPopupComponent when that component is destroyed.
    if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
    FPopupComponent = Value;
    if (Value) FreeNotification(Value);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
    TMenu::Notification(AComponent, Operation);
}

void TPopupMenu::DoPopup(TObject* Sender) {
    if (OnPopup.Assigned()) OnPopup(Sender);
}

// OnPopup runs before the menu is shown, so its handler can still change the items, and
// FPopupPoint is already set for it.
void TPopupMenu::Popup(int X, int Y) {
    FPopupPoint = {X, Y};
    DoPopup(this);
    WindowHost().ShowPopupMenu(this, X, Y);
}

VCL_CLASS_BEGIN(TMenuItem, TComponent)
    Published("Caption", &TMenuItem::Caption);
    Published("Checked", &TMenuItem::Checked);
    Published("Enabled", &TMenuItem::Enabled);
    Published("Visible", &TMenuItem::Visible);
    Published("OnClick", &TMenuItem::OnClick, "TNotifyEvent");
VCL_CLASS_END(TMenuItem, TComponent)

VCL_CLASS_BEGIN(TMenu, TComponent)
VCL_CLASS_END_NO_FACTORY(TMenu, TComponent)

VCL_CLASS_BEGIN(TPopupMenu, TMenu)
    Published("AutoPopup", &TPopupMenu::AutoPopup);
    Published("OnPopup", &TPopupMenu::OnPopup, "TNotifyEvent");
VCL_CLASS_END(TPopupMenu, TMenu)

}  // namespace vcl
