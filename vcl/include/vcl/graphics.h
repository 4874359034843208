// Colours, fonts, pens, brushes, small images and the canvas interface that controls paint through.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vcl/classes.h"
#include "vcl/windows.h"

namespace vcl {

// An RGB colour as 0x00BBGGRR, or a system colour (negative: the host picks what it looks like).
using TColor = std::int32_t;

constexpr TColor RGB(int R, int G, int B) { return (B & 0xFF) << 16 | (G & 0xFF) << 8 | (R & 0xFF); }
constexpr bool IsSystemColor(TColor C) { return C < 0; }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);

constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The hosts draw text in cells of a fixed size: one character cell is 8 by 16 pixels.
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;

// One character of UTF-8 text as a character-cell screen shows it: the character with the
// combining marks that follow it, and the cells it takes (2 for wide East Asian characters and
// emoji, otherwise 1).
struct TGlyphCell {
    AnsiString Glyph;
    int Width;
};
std::vector<TGlyphCell> SplitCells(std::string_view Text);
// Decodes the UTF-8 sequence at Text[I] and moves I past it; a malformed byte counts as one
// character.
char32_t NextCodePoint(std::string_view Text, std::size_t& I);
// Number of character cells that UTF-8 Text takes.
int TextCells(std::string_view Text);
// Width in pixels of Text in the hosts' cell font.
inline int TextWidthOf(std::string_view Text) { return TextCells(Text) * CellWidth; }

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, std::uint8_t>;

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psClear };
enum TBrushStyle : std::uint8_t { bsSolid, bsClear };

class TFont : public TPersistent {
    VCL_DECLARE_CLASS(TFont)
public:
    void Assign(TPersistent* Source) override;

    AnsiString Name = "Fixed";
    int Height = 16;  // pixels; a negative value gives the character height without leading
    TColor Color = clWindowText;
    TFontStyles Style;
};

class TPen : public TPersistent {
    VCL_DECLARE_CLASS(TPen)
public:
    void Assign(TPersistent* Source) override;

    TColor Color = clWindowText;
    TPenStyle Style = psSolid;
    int Width = 1;
};

class TBrush : public TPersistent {
    VCL_DECLARE_CLASS(TBrush)
public:
    void Assign(TPersistent* Source) override;

    TColor Color = clWindow;
    TBrushStyle Style = bsSolid;
};

// A 16 by 16 picture together with the glyph that a character-cell canvas shows in its
// place: a short UTF-8 string of at most two cells.
struct TSmallImage {
    static constexpr int Size = 16;

    TSmallImage() { Pixels.fill(clNone); }
    TSmallImage(AnsiString AGlyph, TColor AGlyphColor = clDefault) : TSmallImage() {
        Glyph = static_cast<AnsiString&&>(AGlyph);
        GlyphColor = AGlyphColor;
    }

    std::array<TColor, Size * Size> Pixels;  // row by row; clNone is transparent
    AnsiString Glyph;
    TColor GlyphColor = clDefault;  // clDefault: the canvas's font colour
};

// What a canvas remembers between a control's painting and its children's.
struct TCanvasState {
    TPoint Origin;
    TRect Clip;
};

// The painting interface. Callers work in logical coordinates; the painter of a form moves
// the origin onto each control and narrows the clip rectangle to it, so a control paints in
// its own coordinates and cannot paint outside itself. Text, fills and lines use Font, Brush
// and Pen as they stand when the call is made.
class TCanvas : public TPersistent {
    VCL_DECLARE_CLASS(TCanvas)
public:
    TCanvas();
    ~TCanvas() override;

    TFont* const Font;
    TPen* const Pen;
    TBrush* const Brush;

    void FillRect(const TRect& R);       // with the brush
    void FrameRect(const TRect& R);      // a one-pixel frame in the brush colour
    void Rectangle(const TRect& R);      // filled with the brush, outlined with the pen
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);           // from the pen position; the end point is not drawn
    TPoint PenPos() const { return FPenPos; }
    void TextOut(int X, int Y, std::string_view Text);  // background in the brush unless bsClear
    void TextRect(const TRect& R, int X, int Y, std::string_view Text);  // fills R, text clipped to it
    int TextWidth(std::string_view Text) const { return TextWidthOf(Text); }
    int TextHeight(std::string_view) const { return CellHeight; }
    void Draw(int X, int Y, const TSmallImage& Image);
    // The expand button of a tree row inside R: a framed plus or minus sign.
    void DrawExpandButton(const TRect& R, bool Expanded);

    TCanvasState SaveState() const { return {FOrigin, FClip}; }
    void RestoreState(const TCanvasState& S) { FOrigin = S.Origin, FClip = S.Clip; }
    // Moves the logical origin by (DX, DY) logical units.
    void OffsetOrigin(int DX, int DY) { FOrigin.X += DX, FOrigin.Y += DY; }
    // Narrows the clip rectangle to R, given in logical coordinates.
    void IntersectClip(const TRect& R);
    // The clip rectangle in logical coordinates.
    TRect ClipRect() const { return FClip.Offset(-FOrigin.X, -FOrigin.Y); }

protected:
    // The device size; the clip rectangle starts as the whole device.
    void ResetClip(const TRect& Device) { FClip = Device, FOrigin = {}; }
    TRect DeviceClip() const { return FClip; }

    // Device primitives: coordinates are device pixels, already clipped where it says so.
    virtual void DoFillRect(const TRect& R, TColor Color) = 0;              // R within the clip
    virtual void DoLine(TPoint From, TPoint To, TColor Color) = 0;          // clip with DeviceClip()
    virtual void DoText(int X, int Y, std::string_view Text, const TRect& Clip, bool Opaque) = 0;
    virtual void DoImage(int X, int Y, const TSmallImage& Image, const TRect& Clip) = 0;
    // Default: a frame with a horizontal bar, and a vertical one when collapsed.
    virtual void DoExpandButton(const TRect& R, bool Expanded);

private:
    TRect ToDevice(const TRect& R) const { return R.Offset(FOrigin.X, FOrigin.Y); }

    TFont FFont;
    TPen FPen;
    TBrush FBrush;
    TPoint FOrigin;
    TRect FClip;
    TPoint FPenPos;
};

}  // namespace vcl
