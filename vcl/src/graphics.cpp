// Text measurement in cells, fonts, pens, brushes and the canvas's coordinate handling.
#include "vcl/graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vcl/typinfo.h"

// Measures UTF-8 text in cells and turns drawing requests into device calls. SplitCells and
// TextCells decode with NextCodePoint and class what they get as combining, wide or narrow. A
// canvas takes logical coordinates, adds FOrigin and passes device coordinates to its Do...
// methods; FClip is itself held in device coordinates. Colours and styles are read from the
// canvas's own font, pen and brush at the moment of drawing, so they have to be set before the
// call. Colour names, style names and properties are also registered by name for typinfo.
VCL_ENUM_NAMES(vcl::TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut");
VCL_ENUM_NAMES(vcl::TPenStyle, "psSolid", "psDash", "psDot", "psClear");
VCL_ENUM_NAMES(vcl::TBrushStyle, "bsSolid", "bsClear");

namespace vcl {

namespace {
// Pairs a colour's value with its identifier spelled as text, so the two can't drift apart.
#define VCL_COLOR(C) TIdentMapEntry{C, #C}
// The comma expression exists to run the registration during static initialisation; the bool only
// gives it something to initialise. "TColor" is the type name under which the colour properties
// are published below.
[[maybe_unused]] const bool ColorNamesRegistered = (RegisterIntegerConsts("TColor", {
    VCL_COLOR(clBlack), VCL_COLOR(clMaroon), VCL_COLOR(clGreen), VCL_COLOR(clOlive), VCL_COLOR(clNavy),
    VCL_COLOR(clPurple), VCL_COLOR(clTeal), VCL_COLOR(clGray), VCL_COLOR(clSilver), VCL_COLOR(clRed),
    VCL_COLOR(clLime), VCL_COLOR(clYellow), VCL_COLOR(clBlue), VCL_COLOR(clFuchsia), VCL_COLOR(clAqua),
    VCL_COLOR(clWhite), VCL_COLOR(clWindow), VCL_COLOR(clWindowText), VCL_COLOR(clBtnFace), VCL_COLOR(clHighlight),
    VCL_COLOR(clHighlightText), VCL_COLOR(clGrayText), VCL_COLOR(clBtnText), VCL_COLOR(clInfoBk), VCL_COLOR(clMenu),
    VCL_COLOR(clMenuText), VCL_COLOR(clNone), VCL_COLOR(clDefault)}), true);
#undef VCL_COLOR

}  // namespace

char32_t NextCodePoint(std::string_view S, std::size_t& I) {
    const auto B = static_cast<unsigned char>(S[I]);
    int Extra = B >= 0xF0 ? 3 : B >= 0xE0 ? 2 : B >= 0xC0 ? 1 : 0;
    char32_t C = Extra == 3 ? B & 0x07 : Extra == 2 ? B & 0x0F : Extra == 1 ? B & 0x1F : B;
    ++I;
    for (; Extra > 0 && I < S.size(); --Extra, ++I) {
        const auto N = static_cast<unsigned char>(S[I]);
        if ((N & 0xC0) != 0x80) break;
        C = (C << 6) | (N & 0x3F);
    }
    return C;
}

namespace {

// The ranges include both ends and share no code point with those of IsCombining, so the order of
// the two tests doesn't affect the result.
bool IsWide(char32_t C) {
    return (C >= 0x1100 && C <= 0x115F) || (C >= 0x2E80 && C <= 0xA4CF) || (C >= 0xAC00 && C <= 0xD7A3) ||
           (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) || (C >= 0xFF00 && C <= 0xFF60) ||
           (C >= 0xFFE0 && C <= 0xFFE6) || (C >= 0x1F300 && C <= 0x1F64F) || (C >= 0x1F900 && C <= 0x1F9FF) ||
           (C >= 0x20000 && C <= 0x3FFFD);
}

// True when no byte of S is beyond ASCII; eight bytes at a time.
bool IsAscii(std::string_view S) {
    // Gathers the bits of all bytes and tests the top bits once at the end. A text of 11 bytes
    // takes one word and three single bytes; the latter land in the low byte of Any, which the
    // mask covers too.
    std::uint64_t Any = 0;
    std::size_t I = 0;
    for (; I + sizeof Any <= S.size(); I += sizeof Any) {
        std::uint64_t Word;
        // memcpy allows the read at any alignment.
        std::memcpy(&Word, S.data() + I, sizeof Word);
        Any |= Word;
    }
    for (; I < S.size(); ++I) Any |= static_cast<unsigned char>(S[I]);
    return (Any & 0x8080808080808080ULL) == 0;
}

bool IsCombining(char32_t C) {
    return (C >= 0x0300 && C <= 0x036F) || (C >= 0x200B && C <= 0x200F) || (C >= 0xFE00 && C <= 0xFE0F);
}

}  // namespace

// Each cell keeps the source bytes rather than the decoded value, so joining the glyphs gives Text
// back. A combining mark is added to the cell before it: "e" followed by U+0301 becomes one cell
// of width 1 holding three bytes.
std::vector<TGlyphCell> SplitCells(std::string_view Text) {
    std::vector<TGlyphCell> Cells;
    for (std::size_t I = 0; I < Text.size();) {
        const std::size_t Start = I;
        const char32_t C = NextCodePoint(Text, I);
        const std::string_view Bytes = Text.substr(Start, I - Start);
        if (IsCombining(C) && !Cells.empty())
            Cells.back().Glyph += Bytes;
        else
            Cells.push_back({AnsiString(Bytes), IsWide(C) ? 2 : 1});
    }
    return Cells;
}

int TextCells(std::string_view Text) {
    // ASCII, the common case, is neither wide nor combining: one cell a byte.
    if (IsAscii(Text)) return static_cast<int>(Text.size());
    // A Latin letter followed by U+4E2D counts 1 + 2 = 3 cells.
    int Cells = 0;
    for (std::size_t I = 0; I < Text.size();) {
        const char32_t C = NextCodePoint(Text, I);
        Cells += IsCombining(C) ? 0 : IsWide(C) ? 2 : 1;
    }
    return Cells;
}

// Copies field by field, so a new font property must be added here as well. A null source or one
// of another type fails the cast and goes to TPersistent::Assign.
void TFont::Assign(TPersistent* Source) {
    if (auto* F = dynamic_cast<TFont*>(Source)) {
        Name = F->Name, Height = F->Height, Color = F->Color, Style = F->Style;
        return;
    }
    TPersistent::Assign(Source);
}

void TPen::Assign(TPersistent* Source) {
    if (auto* P = dynamic_cast<TPen*>(Source)) {
        Color = P->Color, Style = P->Style, Width = P->Width;
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::Assign(TPersistent* Source) {
    if (auto* B = dynamic_cast<TBrush*>(Source)) {
        Color = B->Color, Style = B->Style;
        return;
    }
    TPersistent::Assign(Source);
}

// Font, Pen and Brush point at the canvas's own members, so a change made through them is what the
// drawing methods read from FPen and FBrush.
TCanvas::TCanvas() : Font(&FFont), Pen(&FPen), Brush(&FBrush) {}

TCanvas::~TCanvas() = default;

// Can only shrink the clip. With a clip of {0,0,10,10}, a device rectangle {20,0,30,10} gives
// {20,0,10,10}, which is empty and is stored as {20,0,20,0}.
void TCanvas::IntersectClip(const TRect& R) {
    const TRect D = ToDevice(R);
    const TRect N{std::max(D.Left, FClip.Left), std::max(D.Top, FClip.Top), std::min(D.Right, FClip.Right),
                  std::min(D.Bottom, FClip.Bottom)};
    // An empty clip keeps its position so that nothing paints, rather than collapsing to 0,0.
    FClip = N.IsEmpty() ? TRect{N.Left, N.Top, N.Left, N.Top} : N;
}

void TCanvas::FillRect(const TRect& R) {
    if (FBrush.Style == bsClear) return;
    // DoFillRect receives only the visible, non-empty part.
    const TRect D = IntersectRect(ToDevice(R), FClip);
    if (!D.IsEmpty()) DoFillRect(D, FBrush.Color);
}

void TCanvas::FrameRect(const TRect& R) {
    if (R.IsEmpty()) return;
    const TColor Saved = FPen.Color;
    FPen.Color = FBrush.Color;
    Rectangle(R);
    FPen.Color = Saved;
}

void TCanvas::Rectangle(const TRect& R) {
    if (R.IsEmpty()) return;
    FillRect(R);
    if (FPen.Style == psClear) return;
    const TPoint O = FOrigin;
    // Right and Bottom lie just outside the rectangle, hence the - 1, and each line is given an
    // end one past its last pixel. For {0,0,4,3} at origin 0,0 the right edge is x = 3 and the top
    // line runs from 0,0 to 4,0. Unlike the fill, the lines are not cut to FClip before the call.
    const int L = R.Left + O.X, T = R.Top + O.Y, Rt = R.Right - 1 + O.X, B = R.Bottom - 1 + O.Y;
    DoLine({L, T}, {Rt + 1, T}, FPen.Color);
    DoLine({L, B}, {Rt + 1, B}, FPen.Color);
    DoLine({L, T}, {L, B + 1}, FPen.Color);
    DoLine({Rt, T}, {Rt, B + 1}, FPen.Color);
}

void TCanvas::MoveTo(int X, int Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(int X, int Y) {
    if (FPen.Style != psClear)
        DoLine({FPenPos.X + FOrigin.X, FPenPos.Y + FOrigin.Y}, {X + FOrigin.X, Y + FOrigin.Y}, FPen.Color);
    // The position moves even with a clear pen, so the next LineTo starts in the right place. It
    // is stored without the origin, which is added when drawing.
    FPenPos = {X, Y};
}

void TCanvas::TextOut(int X, int Y, std::string_view Text) {
    DoText(X + FOrigin.X, Y + FOrigin.Y, Text, FClip, FBrush.Style == bsSolid);
}

void TCanvas::TextRect(const TRect& R, int X, int Y, std::string_view Text) {
    FillRect(R);
    // The text is cut to R as well as to the current clip, and is skipped when nothing of R is
    // visible.
    const TRect Clip = IntersectRect(ToDevice(R), FClip);
    if (!Clip.IsEmpty()) DoText(X + FOrigin.X, Y + FOrigin.Y, Text, Clip, FBrush.Style == bsSolid);
}

void TCanvas::Draw(int X, int Y, const TSmallImage& Image) { DoImage(X + FOrigin.X, Y + FOrigin.Y, Image, FClip); }

void TCanvas::DrawExpandButton(const TRect& R, bool Expanded) {
    const TRect D = ToDevice(R);
    // The clip only decides whether to draw. The whole of D is passed on, since a clipped
    // rectangle would shift the centre of the box.
    if (!IntersectRect(D, FClip).IsEmpty()) DoExpandButton(D, Expanded);
}

// R is already in device coordinates. For {0,0,16,16} the centre is 8,8, the box {4,4,13,13} and
// the filled inside {5,5,12,12}.
void TCanvas::DoExpandButton(const TRect& R, bool Expanded) {
    // A 9-pixel box centred in R, as native trees draw it.
    const int CX = (R.Left + R.Right) / 2, CY = (R.Top + R.Bottom) / 2;
    const TRect Box{CX - 4, CY - 4, CX + 5, CY + 5};
    const TRect Inner = IntersectRect({Box.Left + 1, Box.Top + 1, Box.Right - 1, Box.Bottom - 1}, FClip);
    if (!Inner.IsEmpty()) DoFillRect(Inner, FBrush.Color);
    DoLine({Box.Left, Box.Top}, {Box.Right, Box.Top}, FPen.Color);
    DoLine({Box.Left, Box.Bottom - 1}, {Box.Right, Box.Bottom - 1}, FPen.Color);
    DoLine({Box.Left, Box.Top}, {Box.Left, Box.Bottom}, FPen.Color);
    DoLine({Box.Right - 1, Box.Top}, {Box.Right - 1, Box.Bottom}, FPen.Color);
    DoLine({CX - 2, CY}, {CX + 3, CY}, Font->Color);
    // The upright stroke turns the minus of an expanded node into the plus of a collapsed one.
    if (!Expanded) DoLine({CX, CY - 2}, {CX, CY + 3}, Font->Color);
}

VCL_CLASS_BEGIN(TFont, TPersistent)
    Published("Name", &TFont::Name);
    Published("Height", &TFont::Height);
    Published("Color", &TFont::Color, "TColor");
    Published("Style", &TFont::Style, "TFontStyles");
VCL_CLASS_END_NO_FACTORY(TFont, TPersistent)

VCL_CLASS_BEGIN(TPen, TPersistent)
    Published("Color", &TPen::Color, "TColor");
    Published("Style", &TPen::Style);
    Published("Width", &TPen::Width);
VCL_CLASS_END_NO_FACTORY(TPen, TPersistent)

VCL_CLASS_BEGIN(TBrush, TPersistent)
    Published("Color", &TBrush::Color, "TColor");
    Published("Style", &TBrush::Style);
VCL_CLASS_END_NO_FACTORY(TBrush, TPersistent)

VCL_CLASS_BEGIN(TCanvas, TPersistent)
VCL_CLASS_END_NO_FACTORY(TCanvas, TPersistent)

}  // namespace vcl
