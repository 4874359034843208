// Standard controls: TLabel (a line of text), TPanel (a container with an optional caption) and
// TButton (a push button that can answer a modal form).
#pragma once

#include "vcl/controls.h"

namespace vcl {

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
// Where a label that is too narrow for its text shows that some is cut off.
enum TEllipsisPosition : std::uint8_t { epNone, epEndEllipsis };

// Shows Caption on one line. With AutoSize the label is as wide as its text and one cell high.
class TLabel : public TGraphicControl {
    VCL_DECLARE_CLASS(TLabel)
public:
    explicit TLabel(TComponent* AOwner);

    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TEllipsisPosition GetEllipsisPosition() const { return FEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition Value);

    TProperty<bool, TLabel, &TLabel::GetAutoSize, &TLabel::SetAutoSize> AutoSize{this};
    TProperty<TAlignment, TLabel, &TLabel::GetAlignment, &TLabel::SetAlignment> Alignment{this};
    // A transparent label leaves its parent's background under the text.
    TProperty<bool, TLabel, &TLabel::GetTransparent, &TLabel::SetTransparent> Transparent{this};
    // With epEndEllipsis, text wider than the label ends in "…" at its right edge.
    TProperty<TEllipsisPosition, TLabel, &TLabel::GetEllipsisPosition, &TLabel::SetEllipsisPosition>
        EllipsisPosition{this};

protected:
    void Paint(TCanvas& Canvas) override;
    void TextChanged() override;

private:
    void AdjustSize();
    bool FAutoSize = true;
    bool FTransparent = false;
    TAlignment FAlignment = taLeftJustify;
    TEllipsisPosition FEllipsisPosition = epNone;
};

// A container that lays out its controls by Align and shows Caption, centred by default.
class TPanel : public TCustomControl {
    VCL_DECLARE_CLASS(TPanel)
public:
    explicit TPanel(TComponent* AOwner);

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TProperty<TAlignment, TPanel, &TPanel::GetAlignment, &TPanel::SetAlignment> Alignment{this};

protected:
    void Paint(TCanvas& Canvas) override;

private:
    TAlignment FAlignment = taCenter;
};

// A push button, "[ Caption ]" on one line. A click, or Enter or Space while it has the focus,
// raises OnClick and then, when ModalResult is set, gives its form that result. The arrow keys
// and Tab move the focus to the button before or after it on the same parent.
class TButton : public TCustomControl {
    VCL_DECLARE_CLASS(TButton)
public:
    explicit TButton(TComponent* AOwner);

    int ModalResult = 0;
    // The width that fits the caption with its brackets.
    int FittingWidth() const;

protected:
    void Paint(TCanvas& Canvas) override;
    void Click() override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void WMSetFocus(TMessage& Message) override;
    void WMKillFocus(TMessage& Message) override;

private:
    // The next (Step 1) or previous (Step -1) button on the parent, wrapping around.
    TButton* Neighbour(int Step) const;
};

}  // namespace vcl
