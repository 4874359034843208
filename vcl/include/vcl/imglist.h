// Image lists: numbered 16 by 16 images, each with the glyph a character-cell host shows.
#pragma once

#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

namespace vcl {

class TCustomImageList;

// A registration for being told when an image list changes (images added, replaced, removed).
class TChangeLink {
public:
    TChangeLink() = default;
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;
    ~TChangeLink();  // leaves the list it is registered with

    TCustomImageList* Sender() const { return FSender; }
    TNotifyEvent OnChange;

private:
    friend class TCustomImageList;
    TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
    VCL_DECLARE_CLASS(TCustomImageList)
public:
    explicit TCustomImageList(TComponent* AOwner);
    ~TCustomImageList() override;

    int Count() const { return static_cast<int>(FImages.size()); }
    // Adds an image and returns its index.
    int Add(const TSmallImage& Image);
    // Adds an image that shows Glyph (at most two cells) and has no picture of its own.
    int AddGlyph(const AnsiString& Glyph, TColor GlyphColor = clDefault);
    void Replace(int Index, const TSmallImage& Image);
    void Delete(int Index);
    void Clear();
    const TSmallImage& Image(int Index) const;  // EListError outside 0..Count-1
    // Draws image Index at (X, Y); an index outside the list draws nothing.
    void Draw(TCanvas& Canvas, int X, int Y, int Index) const;

    void RegisterChanges(TChangeLink* Link);
    void UnRegisterChanges(TChangeLink* Link);

    int Width = TSmallImage::Size;
    int Height = TSmallImage::Size;
    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    void CheckIndex(int Index) const;
    std::vector<TSmallImage> FImages;
    std::vector<TChangeLink*> FLinks;
};

class TImageList : public TCustomImageList {
    VCL_DECLARE_CLASS(TImageList)
public:
    explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
};

}  // namespace vcl
