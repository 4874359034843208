// TLabel, TPanel and TButton.
#include "vcl/stdctrls.h"

#include <algorithm>

#include "vcl/forms.h"
#include "vcl/menus.h"

// Implements a label, a panel and a push button that draw themselves on a character grid. Setters
// store a value and invalidate, and Paint later reads the state, sets up the canvas's brush and
// font, and draws the caption at the place AlignedX gives. The button also turns keys into clicks
// and focus moves among its siblings, and passes its ModalResult to the form after a click.
VCL_ENUM_NAMES(vcl::TAlignment, "taLeftJustify", "taRightJustify", "taCenter");
VCL_ENUM_NAMES(vcl::TEllipsisPosition, "epNone", "epEndEllipsis");

namespace vcl {

namespace {
int AlignedX(TAlignment A, const TRect& R, int TextWidth) {
    switch (A) {
        case taRightJustify: return R.Right - TextWidth;
        // Dividing and multiplying by CellWidth puts the start on a whole cell from R.Left. If a
        // cell were 8 wide and 40 were left over, half is 20, which rounds down to 16.
        case taCenter: return R.Left + (R.Width() - TextWidth) / 2 / CellWidth * CellWidth;
        default: return R.Left;
    }
}
}  // namespace

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetColor(clBtnFace);
    Font->Color = clBtnText;
    SetBounds(0, 0, 0, CellHeight);
}

void TLabel::SetAutoSize(bool Value) {
    if (Value == FAutoSize) return;
    FAutoSize = Value;
    // Switching AutoSize on fits the label at once; switching it off leaves the size as it is.
    AdjustSize();
}

void TLabel::SetAlignment(TAlignment Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    Invalidate();
}

void TLabel::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    FTransparent = Value;
    Invalidate();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition Value) {
    if (Value == FEllipsisPosition) return;
    FEllipsisPosition = Value;
    Invalidate();
}

void TLabel::TextChanged() {
    AdjustSize();
    // Needed besides AdjustSize, because a new caption of the same width leaves the bounds
    // unchanged.
    Invalidate();
}

void TLabel::AdjustSize() {
    // An aligned label keeps the size its parent gives it.
    if (FAutoSize && GetAlign() == alNone) SetBounds(GetLeft(), GetTop(), TextWidthOf(GetCaption()), CellHeight);
}

void TLabel::Paint(TCanvas& Canvas) {
    const TRect R = GetClientRect();
    Canvas.Brush->Color = GetColor();
    // With a clear brush FillRect paints nothing and TextOut draws without a background, so what
    // lies behind the label shows through.
    Canvas.Brush->Style = FTransparent ? bsClear : bsSolid;
    Canvas.FillRect(R);
    Canvas.Font->Assign(Font);
    AnsiString Text = GetCaption();
    if (FEllipsisPosition == epEndEllipsis && TextWidthOf(Text) > R.Width()) {
        // Whole characters while they leave a cell for the ellipsis.
        AnsiString Cut;
        int Cells = 0;
        for (const TGlyphCell& G : SplitCells(Text)) {
            // The + 1 is the ellipsis's cell. In a label five cells wide, seven narrow characters
            // are cut to four plus the ellipsis. SplitCells keeps combining marks with their
            // letter, so the cut never parts them.
            if ((Cells + G.Width + 1) * CellWidth > R.Width()) break;
            Cut += G.Glyph;
            Cells += G.Width;
        }
        Text = Cut + "\u2026";
    }
    Canvas.TextOut(AlignedX(FAlignment, R, TextWidthOf(Text)), 0, Text);
    // Puts the brush back for whatever draws next on this canvas after a transparent label.
    Canvas.Brush->Style = bsSolid;
}

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetColor(clBtnFace);
    Font->Color = clBtnText;
    ControlStyle << csAcceptsControls;
}

void TPanel::SetAlignment(TAlignment Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    Invalidate();
}

void TPanel::Paint(TCanvas& Canvas) {
    const TRect R = GetClientRect();
    Canvas.Brush->Color = GetColor();
    Canvas.Brush->Style = bsSolid;
    Canvas.FillRect(R);
    const AnsiString Text = GetCaption();
    if (Text.empty()) return;
    Canvas.Font->Assign(Font);
    // Rounds down to a whole row: in a panel four rows high, three are left over, half of that is
    // one and a half, and the text goes on row 1, counting from 0.
    const int Y = (R.Height() - CellHeight) / 2 / CellHeight * CellHeight;
    Canvas.TextOut(AlignedX(FAlignment, R, TextWidthOf(Text)), Y, Text);
}

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
    // Each press is a press: two quick clicks on buttons in the same place (one dialog's, then
    // the next one's) are two clicks, not a double click.
    ControlStyle >> csDoubleClicks;
    SetColor(clBtnFace);
    Font->Color = clBtnText;
    TabStop = true;
    SetBounds(0, 0, 8 * CellWidth, CellHeight);
}

// Measures the same bracketed text that Paint draws, so the two strings have to be changed
// together.
int TButton::FittingWidth() const { return TextWidthOf("[ " + GetCaption() + " ]"); }

void TButton::Paint(TCanvas& Canvas) {
    const TRect R = GetClientRect();
    const bool Focus = Focused();
    Canvas.Brush->Color = Focus ? clHighlight : GetColor();
    Canvas.Brush->Style = bsSolid;
    Canvas.FillRect(R);
    Canvas.Font->Assign(Font);
    // Changes the canvas's copy only. The button's own Font keeps its colour for when the focus
    // leaves.
    if (Focus) Canvas.Font->Color = clHighlightText;
    const AnsiString Text = "[ " + GetCaption() + " ]";
    Canvas.TextOut(AlignedX(taCenter, R, TextWidthOf(Text)), 0, Text);
}

void TButton::Click() {
    // The handler may destroy the button or its form.
    TControlGuard Alive(this);
    TCustomControl::Click();
    // Alive is tested first because ModalResult is a member and can't be read once the button is
    // gone. A ModalResult of 0 leaves the form's result untouched.
    if (!Alive || ModalResult == 0) return;
    if (TCustomForm* Form = GetParentForm(this)) Form->ModalResult = ModalResult;
}

void TButton::KeyDown(WORD& Key, TShiftState Shift) {
    // The inherited handler goes first; if it sets Key to 0, none of the cases below applies.
    TCustomControl::KeyDown(Key, Shift);
    switch (Key) {
        case VK_RETURN:
        case VK_SPACE:
            // The key is marked as handled before Click, and the method returns straight after it,
            // since the button may no longer exist by then.
            Key = 0;
            Click();
            return;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_TAB: {
            // Worked out before Key is cleared. Left, Up and Shift+Tab go back; Right, Down and
            // Tab go forward.
            const bool Back = Key == VK_LEFT || Key == VK_UP || (Key == VK_TAB && Shift.Contains(ssShift));
            Key = 0;
            if (TButton* B = Neighbour(Back ? -1 : 1)) B->SetFocus();
            return;
        }
        default: return;
    }
}

void TButton::WMSetFocus(TMessage& Message) {
    TCustomControl::WMSetFocus(Message);
    // Paint picks its colours by Focused(), so gaining the focus calls for a repaint, as does
    // losing it.
    Invalidate();
}

void TButton::WMKillFocus(TMessage& Message) {
    TCustomControl::WMKillFocus(Message);
    Invalidate();
}

// Looks among the visible, enabled buttons of the same parent, in the order of its Controls, and
// wraps round at both ends.
TButton* TButton::Neighbour(int Step) const {
    TWinControl* P = GetParent();
    if (!P) return nullptr;
    std::vector<TButton*> Buttons;
    for (int I = 0; I < P->ControlCount(); ++I)
        if (auto* B = dynamic_cast<TButton*>(P->Controls(I)); B && B->GetVisible() && B->GetEnabled()) Buttons.push_back(B);
    const auto At = std::find(Buttons.begin(), Buttons.end(), this);
    // There is no neighbour when this button is itself hidden or disabled, or is the only
    // candidate.
    if (At == Buttons.end() || Buttons.size() < 2) return nullptr;
    const auto N = static_cast<std::ptrdiff_t>(Buttons.size());
    // In C++ the remainder of a negative number is not positive, hence the added N. Stepping back
    // from the first of three gives -1, then 2, the last button.
    return Buttons[static_cast<std::size_t>(((At - Buttons.begin() + Step) % N + N) % N)];
}

VCL_CLASS_BEGIN(TLabel, TGraphicControl)
    Published("Align", detail::Inherited<TLabel>(&TLabel::Align));
    Published("Alignment", &TLabel::Alignment);
    Published("AutoSize", &TLabel::AutoSize);
    // A member pointer to an inherited member has the base class's type even when written with
    // TLabel, so inherited properties are passed through detail::Inherited with the class named.
    Published("Caption", detail::Inherited<TLabel>(&TLabel::Caption));
    Published("Color", detail::Inherited<TLabel>(&TLabel::Color), "TColor");
    Published("Font", detail::Inherited<TLabel>(&TLabel::Font));
    Published("Transparent", &TLabel::Transparent);
    Published("EllipsisPosition", &TLabel::EllipsisPosition);
    Published("PopupMenu", detail::Inherited<TLabel>(&TLabel::PopupMenu));
    Published("OnClick", detail::Inherited<TLabel>(&TLabel::OnClick), "TNotifyEvent");
    Published("OnMouseDown", detail::Inherited<TLabel>(&TLabel::OnMouseDown), "TMouseEvent");
VCL_CLASS_END(TLabel, TGraphicControl)

VCL_CLASS_BEGIN(TPanel, TCustomControl)
    Published("Align", detail::Inherited<TPanel>(&TPanel::Align));
    Published("Alignment", &TPanel::Alignment);
    Published("Caption", detail::Inherited<TPanel>(&TPanel::Caption));
    Published("Color", detail::Inherited<TPanel>(&TPanel::Color), "TColor");
    Published("Font", detail::Inherited<TPanel>(&TPanel::Font));
    Published("PopupMenu", detail::Inherited<TPanel>(&TPanel::PopupMenu));
    Published("OnClick", detail::Inherited<TPanel>(&TPanel::OnClick), "TNotifyEvent");
    Published("OnResize", detail::Inherited<TPanel>(&TPanel::OnResize), "TNotifyEvent");
VCL_CLASS_END(TPanel, TCustomControl)

VCL_CLASS_BEGIN(TButton, TCustomControl)
    Published("Caption", detail::Inherited<TButton>(&TButton::Caption));
    Published("ModalResult", &TButton::ModalResult);
    Published("OnClick", detail::Inherited<TButton>(&TButton::OnClick), "TNotifyEvent");
VCL_CLASS_END(TButton, TCustomControl)

}  // namespace vcl
