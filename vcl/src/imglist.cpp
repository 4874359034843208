// Image lists and their change links.
#include "vcl/imglist.h"

#include <algorithm>

#include "vcl/typinfo.h"

namespace vcl {

// Holds a list of images and notifies registered links when it changes. A link and its list point
// at each other through FSender and FLinks, and each destructor clears the other side, so either
// may go first. Edits finish altering FImages before they call Change, so handlers see the new
// contents. The list doesn't own its links.
TChangeLink::~TChangeLink() {
    if (FSender) FSender->UnRegisterChanges(this);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() {
    // Without this a link destroyed later would call UnRegisterChanges on a list that is gone.
    for (TChangeLink* L : FLinks) L->FSender = nullptr;
}

void TCustomImageList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format("Image index out of range (%d)", Index));
}

int TCustomImageList::Add(const TSmallImage& Image) {
    FImages.push_back(Image);
    Change();
    return Count() - 1;
}

int TCustomImageList::AddGlyph(const AnsiString& Glyph, TColor GlyphColor) { return Add(TSmallImage(Glyph, GlyphColor)); }

void TCustomImageList::Replace(int Index, const TSmallImage& Image) {
    CheckIndex(Index);
    FImages[static_cast<std::size_t>(Index)] = Image;
    Change();
}

void TCustomImageList::Delete(int Index) {
    CheckIndex(Index);
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TCustomImageList::Clear() {
    // Clearing an empty list sends no notification.
    if (FImages.empty()) return;
    FImages.clear();
    Change();
}

const TSmallImage& TCustomImageList::Image(int Index) const {
    CheckIndex(Index);
    return FImages[static_cast<std::size_t>(Index)];
}

// An index out of range, such as -1, draws nothing, whereas Image raises EListError for it.
void TCustomImageList::Draw(TCanvas& Canvas, int X, int Y, int Index) const {
    if (Index >= 0 && Index < Count()) Canvas.Draw(X, Y, FImages[static_cast<std::size_t>(Index)]);
}

void TCustomImageList::RegisterChanges(TChangeLink* Link) {
    if (!Link || Link->FSender == this) return;
    // A link serves one list at a time. If it stayed in the old list, its destructor would no
    // longer remove it from there.
    if (Link->FSender) Link->FSender->UnRegisterChanges(Link);
    Link->FSender = this;
    FLinks.push_back(Link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Link) {
    if (!Link || Link->FSender != this) return;
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), Link), FLinks.end());
    Link->FSender = nullptr;
}

void TCustomImageList::Change() {
    // A handler may unregister links; tell a copy.
    const std::vector<TChangeLink*> Links = FLinks;
    // Each link is looked up in FLinks again before it is touched, because an earlier handler may
    // have destroyed it. The list's own OnChange runs last.
    for (TChangeLink* L : Links)
        if (std::find(FLinks.begin(), FLinks.end(), L) != FLinks.end() && L->OnChange.Assigned()) L->OnChange(this);
    if (OnChange.Assigned()) OnChange(this);
}

VCL_CLASS_BEGIN(TCustomImageList, TComponent)
    Published("Width", &TCustomImageList::Width);
    Published("Height", &TCustomImageList::Height);
    Published("OnChange", &TCustomImageList::OnChange, "TNotifyEvent");
VCL_CLASS_END_NO_FACTORY(TCustomImageList, TComponent)

VCL_CLASS_BEGIN(TImageList, TCustomImageList)
VCL_CLASS_END(TImageList, TCustomImageList)

}  // namespace vcl
