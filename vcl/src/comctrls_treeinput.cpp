// The tree view's native input: mouse presses, the navigation keys, incremental search,
// scroll requests and the drop-target highlight of a drag.
#include <algorithm>

#include "vcl/comctrls.h"

namespace vcl {

void TCustomTreeView::WMLButtonDown(TWMMouse& Message) {
    FSearchText.clear();
    // Focus, selection and expansion raise events whose handlers may destroy the tree.
    TControlGuard Self(this);
    if (TabStop && CanFocus() && !Focused()) SetFocus();
    if (!Self) return;
    const THitTests Hit = GetHitTestInfoAt(Message.XPos, Message.YPos);
    if (TTreeNode* N = GetNodeAt(Message.XPos, Message.YPos)) {
        if (Hit.Contains(htOnButton))
            ToggleNode(N);
        else
            SelectNode(N, true);
    }
    if (Self) TWinControl::WMLButtonDown(Message);
}

void TCustomTreeView::WMLButtonDblClk(TWMMouse& Message) {
    TControlGuard Self(this);
    const THitTests Hit = GetHitTestInfoAt(Message.XPos, Message.YPos);
    if (TTreeNode* N = GetNodeAt(Message.XPos, Message.YPos)) {
        TTreeNodeGuard Guard(N);
        if (!Hit.Contains(htOnButton)) SelectNode(N, true);
        if (Guard && (Hit.Contains(htOnButton) || Hit.Contains(htOnLabel) || Hit.Contains(htOnIcon))) ToggleNode(N);
    }
    if (Self) TWinControl::WMLButtonDblClk(Message);
}

void TCustomTreeView::WMRButtonDown(TWMMouse& Message) {
    TControlGuard Self(this);
    if (RightClickSelect)
        if (TTreeNode* N = GetNodeAt(Message.XPos, Message.YPos)) SelectNode(N, true);
    if (Self) TWinControl::WMRButtonDown(Message);
}

void TCustomTreeView::WMMouseWheel(TMessage& Message) {
    const int Delta = static_cast<SHORT>(HIWORD(Message.WParam));
    ValidateLayout();
    ScrollToRow(FTopRow - Delta / 120 * 3);
    Message.Result = 1;
}

void TCustomTreeView::WMVScroll(TWMScroll& Message) {
    ValidateLayout();
    const int Page = std::max(VisibleRowCount(), 1);
    int Top = FTopRow;
    switch (Message.ScrollCode) {
        case SB_LINEUP: --Top; break;
        case SB_LINEDOWN: ++Top; break;
        case SB_PAGEUP: Top -= Page; break;
        case SB_PAGEDOWN: Top += Page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: Top = Message.Pos; break;
        case SB_TOP: Top = 0; break;
        case SB_BOTTOM: Top = RowCount(); break;
        default: return;
    }
    ScrollToRow(Top);
}

void TCustomTreeView::WMHScroll(TWMScroll& Message) {
    ValidateLayout();
    const int Page = std::max(ClientW(), CellWidth);
    int X = FScrollX;
    switch (Message.ScrollCode) {
        case SB_LINELEFT: X -= CellWidth; break;
        case SB_LINERIGHT: X += CellWidth; break;
        case SB_PAGELEFT: X -= Page; break;
        case SB_PAGERIGHT: X += Page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: X = Message.Pos; break;
        case SB_LEFT: X = 0; break;
        case SB_RIGHT: X = FContentWidth; break;
        default: return;
    }
    ScrollToX(X);
}

void TCustomTreeView::WMSetFocus(TMessage& Message) {
    TWinControl::WMSetFocus(Message);
    if (FSelected) Invalidate();
}

void TCustomTreeView::WMKillFocus(TMessage& Message) {
    TWinControl::WMKillFocus(Message);
    FSearchText.clear();
    if (FSelected) Invalidate();
}

void TCustomTreeView::DefaultHandler(TMessage& Message) {
    switch (Message.Msg) {
        case WM_KEYDOWN:
            if (NavigateKey(static_cast<WORD>(Message.WParam))) Message.Result = 0;
            return;
        case WM_CHAR: {
            const auto C = static_cast<unsigned char>(Message.WParam);
            if (C >= 32 && C != 127) IncrementalSearch(static_cast<char>(C));
            return;
        }
        default: TWinControl::DefaultHandler(Message);
    }
}

bool TCustomTreeView::NavigateKey(WORD Key) {
    ValidateLayout();
    const int Rows = static_cast<int>(FRows.size());
    if (Rows == 0) return false;
    TTreeNode* S = FSelected;
    // A selection inside a collapsed branch counts as its nearest shown ancestor.
    const TTreeNode* Shown = S;
    while (Shown && Shown->FRow < 0) Shown = Shown->Parent();
    const int Row = Shown ? Shown->FRow : -1;
    const int Page = std::max(VisibleRowCount(), 1);
    int To;
    switch (Key) {
        case VK_UP: To = Row < 0 ? 0 : Row - 1; break;
        case VK_DOWN: To = Row + 1; break;
        case VK_HOME: To = 0; break;
        case VK_END: To = Rows - 1; break;
        case VK_PRIOR: To = Row - Page; break;
        case VK_NEXT: To = Row < 0 ? Page - 1 : Row + Page; break;
        case VK_LEFT:
            if (!S) return true;
            if (S->Expanded())
                CollapseNode(S, false);
            else if (S->Parent())
                SelectNode(S->Parent(), true);
            return true;
        case VK_RIGHT:
            if (!S) return true;
            if (!S->Expanded())
                ExpandNode(S, false);
            else if (S->getFirstChild())
                SelectNode(S->getFirstChild(), true);
            return true;
        case VK_RETURN:
            if (S) ToggleNode(S);
            return true;
        case VK_ADD:
            if (S) ExpandNode(S, false);
            return true;
        case VK_SUBTRACT:
            if (S) CollapseNode(S, false);
            return true;
        case VK_MULTIPLY:
            if (S) ExpandNode(S, true);
            return true;
        case VK_ESCAPE:
            if (FSearchText.empty()) return false;
            FSearchText.clear();
            return true;
        default: return false;
    }
    FSearchText.clear();
    SelectNode(FRows[static_cast<std::size_t>(std::clamp(To, 0, Rows - 1))], true);
    return true;
}

namespace {

// The lower case of a letter that has a one-to-one case pair in ASCII, Latin-1, Latin
// Extended-A, Greek or Cyrillic; any other character as it is.
char32_t LowerLetter(char32_t C) {
    if (C < 0x80) return C >= U'A' && C <= U'Z' ? C + 0x20 : C;
    if (C >= 0xC0 && C <= 0xDE && C != 0xD7) return C + 0x20;
    if (C >= 0x100 && C <= 0x17F) {
        if (C == 0x130 || C == 0x131 || C == 0x138 || C == 0x149 || C == 0x17F) return C;
        if (C == 0x178) return 0xFF;
        // Pairs start on an even code point, except in two runs where they start on an odd one.
        const bool OddPairs = (C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E);
        return (C % 2 == 1) == OddPairs ? C + 1 : C;
    }
    if (C >= 0x391 && C <= 0x3AB && C != 0x3A2) return C + 0x20;
    if (C >= 0x410 && C <= 0x42F) return C + 0x20;
    if (C >= 0x400 && C <= 0x40F) return C + 0x50;
    return C;
}

// Whether Text starts with Prefix, letters compared without regard to case.
bool StartsWithText(std::string_view Text, std::string_view Prefix) {
    std::size_t T = 0, P = 0;
    while (P < Prefix.size()) {
        if (T >= Text.size() || LowerLetter(NextCodePoint(Text, T)) != LowerLetter(NextCodePoint(Prefix, P)))
            return false;
    }
    return true;
}

// Whether S ends in the middle of a UTF-8 sequence.
bool EndsIncomplete(const AnsiString& S) {
    for (std::size_t Back = 1; Back <= std::min<std::size_t>(S.size(), 4); ++Back) {
        const auto B = static_cast<unsigned char>(S[S.size() - Back]);
        if ((B & 0xC0) == 0x80) continue;
        const std::size_t Length = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
        return Back < Length;
    }
    return false;
}

}  // namespace

void TCustomTreeView::IncrementalSearch(char Byte) {
    // A character beyond ASCII comes as its UTF-8 bytes, one message each: the search waits
    // for the last of them.
    FSearchPending += Byte;
    if (EndsIncomplete(FSearchPending) && FSearchPending.size() < 4) return;
    const AnsiString Letter = std::move(FSearchPending);
    FSearchPending.clear();
    ValidateLayout();
    const int Rows = static_cast<int>(FRows.size());
    if (Rows == 0) return;
    const int Cur = FSelected && FSelected->FRow >= 0 ? FSelected->FRow : -1;
    // The first row from From on (wrapping around) whose text starts with Prefix.
    auto Find = [&](const AnsiString& Prefix, int From) -> TTreeNode* {
        for (int I = 0; I < Rows; ++I) {
            TTreeNode* N = FRows[static_cast<std::size_t>(((From + I) % Rows + Rows) % Rows)];
            if (StartsWithText(N->Text(), Prefix)) return N;
        }
        return nullptr;
    };
    const AnsiString Typed = FSearchText + Letter;
    bool Repeated = Typed.size() > Letter.size();
    for (std::size_t At = 0; Repeated && At < Typed.size(); At += Letter.size())
        Repeated = Typed.compare(At, Letter.size(), Letter) == 0;
    TTreeNode* Found = nullptr;
    AnsiString Kept = Typed;
    // A longer prefix may still fit the node found so far; a new letter moves on from it; the
    // same letter typed again steps to the next node starting with it.
    if (!FSearchText.empty()) Found = Find(Typed, std::max(Cur, 0));
    if (!Found && (Repeated || FSearchText.empty())) Found = Find(Letter, Cur + 1);
    if (!Found && !Repeated) {
        Found = Find(Letter, Cur + 1);
        Kept = Letter;
    }
    if (!Found) {
        FSearchText.clear();
        return;
    }
    FSearchText = Kept;
    SelectNode(Found, true);
}

void TCustomTreeView::CMDrag(TDragRec& Drag) {
    TControlGuard Self(this);  // DragOver and DragDrop handlers may destroy the tree
    TWinControl::CMDrag(Drag);
    if (!Self) return;
    switch (Drag.Message) {
        case dmDragEnter:
        case dmDragMove:
            // A refusal leaves the highlight where it was.
            if (Drag.Accept) SetDropTarget(GetNodeAt(Drag.X, Drag.Y));
            break;
        case dmDragLeave:
        case dmDragDrop: SetDropTarget(nullptr); break;
    }
}

}  // namespace vcl
