// Menus: TMenuItem and TPopupMenu, which shows its items at the pointer through the window host.
#pragma once

#include <vector>

#include "vcl/controls.h"

namespace vcl {

class TMenuItem : public TComponent {
    VCL_DECLARE_CLASS(TMenuItem)
public:
    explicit TMenuItem(TComponent* AOwner);
    // Destroys its sub-items and leaves its parent item.
    ~TMenuItem() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int Index) const;  // EListError outside 0..Count-1
    TMenuItem* operator[](int Index) const { return Items(Index); }
    TMenuItem* Parent() const { return FParent; }
    int IndexOf(const TMenuItem* Item) const;
    // Takes Item as the last sub-item (from its former parent, if any); the item owns it.
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    void Remove(TMenuItem* Item);
    void Clear();  // destroys the sub-items

    // Raises OnClick when the item is enabled and visible; what the host calls when the user
    // picks the item.
    virtual void Click();

    AnsiString Caption;  // "-" makes a separator
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
    TNotifyEvent OnClick;

private:
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
    VCL_DECLARE_CLASS(TMenu)
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;

    // The root item; the menu's entries are its sub-items.
    TMenuItem* const Items;
};

class TPopupMenu : public TMenu {
    VCL_DECLARE_CLASS(TPopupMenu)
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // Raises OnPopup (so that the application can fill or enable the items), then has the
    // window host show the menu at screen point (X, Y).
    virtual void Popup(int X, int Y);
    TPoint PopupPoint() const { return FPopupPoint; }

    // The control whose context menu this popup was shown as; cleared when it is destroyed.
    TComponent* GetPopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value);
    TProperty<TComponent*, TPopupMenu, &TPopupMenu::GetPopupComponent, &TPopupMenu::SetPopupComponent>
        PopupComponent{this};

    bool AutoPopup = true;  // shown by the context-menu rule of the controls
    TNotifyEvent OnPopup;

protected:
    virtual void DoPopup(TObject* Sender);
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TComponent* FPopupComponent = nullptr;
    TPoint FPopupPoint;
};

}  // namespace vcl
