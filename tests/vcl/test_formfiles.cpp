// Form files: writing a form's components with their published properties, reading them back,
// the text's values and escaping, and refusing bad input without leaving anything behind.
#include <gtest/gtest.h>

#include "treeview_fixture.h"
#include "vcl/comctrls.h"
#include "vcl/formfiles.h"
#include "vcl/forms.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

using namespace vcl;
using namespace vcltest;

namespace {

// A form with handlers of its own, published for form files.
class THandlerForm : public TForm {
public:
    explicit THandlerForm(TComponent* AOwner) : TForm(AOwner) {
        // A handler is published with its name and the name of its event type. The reader finds it
        // by name, as in "OnClick = PanelClick", and refuses it for an event of another type.
        PublishMethod("PanelClick", "TNotifyEvent", TNotifyEvent(this, &THandlerForm::PanelClick));
        PublishMethod("TreeChange", "TTVChangedEvent", TTVChangedEvent(this, &THandlerForm::TreeChange));
    }
    void PanelClick(TObject*) { ++Clicks; }
    void TreeChange(TObject*, TTreeNode*) {}
    // Shows which form a handler was bound to, since each form counts its own clicks.
    int Clicks = 0;
};

class FormFileTest : public ::testing::Test {
protected:
    // A panel holding a tree and a label, a popup menu and an image list, all owned by the form.
    void Populate(THandlerForm& F) {
        // Names are needed because references between components are written by name.
        F.Name = "MainForm";
        F.Caption = "Kunden – Übersicht";
        F.Font->Name = "Fixed";
        auto* Images = new TImageList(&F);
        Images->Name = "Images";
        auto* Menu = new TPopupMenu(&F);
        Menu->Name = "Menu";
        auto* Panel = new TPanel(&F);
        Panel->Name = "Panel";
        Panel->Parent = &F;
        Panel->Align = alLeft;
        Panel->Color = clNavy;
        Panel->OnClick = TNotifyEvent(&F, &THandlerForm::PanelClick);
        auto* Tree = new TTreeView(&F);
        Tree->Name = "Tree";
        // The form owns every component, but Parent decides the nesting: the tree and the label
        // are written inside the panel's object.
        Tree->Parent = Panel;
        Tree->Images = Images;
        Tree->PopupMenu = Menu;
        Tree->Indent = 24;
        Tree->ShowLines = false;
        Tree->OnChange = TTVChangedEvent(&F, &THandlerForm::TreeChange);
        auto* Label = new TLabel(&F);
        Label->Name = "Caption";
        Label->Parent = Panel;
        // Mixes a quote, a tab, a control byte and a byte that is not valid UTF-8, so quoting and
        // # escapes are both needed.
        Label->Caption = AnsiString("it's\ta \x01\xff test");
        Label->Font->Style = TFontStyles{fsBold, fsItalic};
        // No named colour is expected for this one, so it is written as a number: 1 + 2 * 256 + 3
        // * 65536 = 197121.
        Label->Color = RGB(1, 2, 3);
    }
    THostScope Host;
};

TEST_F(FormFileTest, AFormRoundTripsWithEveryPublishedProperty) {
    THandlerForm Written(nullptr);
    Populate(Written);
    const AnsiString Text = WriteComponentText(Written);

    THandlerForm Read(nullptr);
    ReadComponentText(&Read, Text);
    // Comparing the two texts covers each written property without listing it here. A mistake
    // shared by writer and reader would pass, so values are also checked on the objects below.
    EXPECT_EQ(WriteComponentText(Read), Text);

    auto* Tree = static_cast<TTreeView*>(Read.FindComponent("Tree"));
    ASSERT_NE(Tree, nullptr);
    EXPECT_EQ(Tree->Parent(), Read.FindComponent("Panel")) << "a control is read into its parent's object";
    EXPECT_EQ(Tree->Images(), Read.FindComponent("Images"));
    EXPECT_EQ(Tree->Indent(), 24);
    EXPECT_EQ(Read.Caption(), "Kunden – Übersicht");
    EXPECT_EQ(static_cast<TLabel*>(Read.FindComponent("Caption"))->Caption(), AnsiString("it's\ta \x01\xff test"));
    // Called directly, the event must count in Read and not in Written, whose handler has the same
    // name.
    static_cast<TPanel*>(Read.FindComponent("Panel"))->OnClick(nullptr);
    EXPECT_EQ(Read.Clicks, 1) << "the event is bound to the reading form's own handler";
}

TEST_F(FormFileTest, ValuesAreWrittenByNameQuotedAndNested) {
    THandlerForm F(nullptr);
    Populate(F);
    const AnsiString Text = WriteComponentText(F);
    // The newline added to each entry makes the end of the line count too, so a longer value does
    // not match. "OnExpanded = nil" shows that an event without a handler is written as well.
    for (const char* Line : {"object MainForm: TForm", "  Caption = 'Kunden – Übersicht'",
                             "  Font.Name = 'Fixed'", "  object Panel: TPanel", "    Align = alLeft", "  Color = clBtnFace", "    Color = clNavy", "      Color = 197121",
                             "    OnClick = PanelClick", "    object Tree: TTreeView", "      Images = Images",
                             "      OnExpanded = nil", "      Caption = 'it''s'#9'a '#1#255' test'",
                             "      Font.Style = [fsBold, fsItalic]"})
        EXPECT_NE(Text.find(AnsiString(Line) + "\n"), AnsiString::npos) << Line << "\n" << Text;
}

TEST(FormText, PrintingWhatWasParsedGivesTheSameBytes) {
    // One sample for each shape of value: string with an escape, negative and fractional numbers,
    // empty set, string list, collection and nested object. The closing bracket stands on the last
    // entry's line.
    const AnsiString Text =
        "object A: TForm\n"
        "  Caption = 'x'#10'y'\n"
        "  Tag = -42\n"
        "  Ratio = 0.25\n"
        "  Style = []\n"
        "  Lines.Strings = (\n"
        "    'one'\n"
        "    'two')\n"
        "  Items = <\n"
        "    item\n"
        "      Name = 'id'\n"
        "      Value = 3\n"
        "    end>\n"
        "  object B: TPanel\n"
        "  end\n"
        "end\n";
    EXPECT_EQ(PrintForm(ParseForm(Text)), Text);
    // A value written another way is kept as the file had it.
    const AnsiString Odd = "object A: TForm\n  Caption = #65'b'\n  Tag = $1F\nend\n";
    EXPECT_EQ(PrintForm(ParseForm(Odd)), Odd);
    // Source keeps the spelling from the file, so it is cleared when Value is replaced. Tag keeps
    // its own Source and still prints as $1F.
    TFormObject Changed = ParseForm(Odd);
    Changed.Properties[0].Value = ParseFormValue("'Ab'");
    Changed.Properties[0].Source.clear();
    EXPECT_EQ(PrintForm(Changed), "object A: TForm\n  Caption = 'Ab'\n  Tag = $1F\nend\n");
    // $1F is 1 * 16 + 15 = 31: the odd spelling is kept for printing, but the value is parsed.
    EXPECT_EQ(ParseForm(Odd).Properties[1].Value.Integer, 31);
}

TEST(FormText, AnyBytesRoundTripInAString) {
    AnsiString All;
    // The loop counts in int, since a char could not reach 256 to end it. The zero byte is
    // included, so the string must carry its length.
    for (int C = 0; C < 256; ++C) All += static_cast<char>(C);
    All += "\xc3\xa4\xe2\x82\xac\xf0\x9f\x8c\xb3\xed\xa0\x80\xc0\xaf";  // valid UTF-8, then a surrogate and an overlong form
    // The value is built by hand so that the printer gets the raw bytes without a parse before it.
    TFormValue V;
    V.Kind = fvString;
    V.Text = All;
    const AnsiString Printed = PrintFormValue(V);
    EXPECT_EQ(ParseFormValue(Printed).Text, All);
    EXPECT_NE(Printed.find("'\xc3\xa4\xe2\x82\xac\xf0\x9f\x8c\xb3'"), AnsiString::npos) << "valid UTF-8 stays readable";
    // The five bytes ED A0 80 C0 AF in decimal; each one is escaped on its own.
    EXPECT_NE(Printed.find("#237#160#128#192#175"), AnsiString::npos) << "invalid sequences are written by byte";
}

struct TBadForm {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* Name;
    AnsiString Text;
    // Counted from 1; 0 stands for an error that belongs to no line, as with the text that is too
    // large.
    int Line;
    // A part of the expected message, looked for anywhere in it.
    const char* Message;
};

class BadFormFile : public ::testing::TestWithParam<TBadForm> {
protected:
    THostScope Host;
};

TEST_P(BadFormFile, IsRefusedNamingTheLineAndLeavesNothingBehind) {
    const TBadForm& Case = GetParam();
    THandlerForm F(nullptr);
    try {
        ReadComponentText(&F, Case.Text);
        // Reached only when the read succeeds; it fails the test and returns.
        FAIL() << "read without error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Line, Case.Line) << E.Message;
        EXPECT_NE(E.Message.find(Case.Message), AnsiString::npos) << E.Message;
    }
    // Many cases fail after panel P has been created, so a clean form means that the reader
    // destroyed what it had made and ended the loading state.
    EXPECT_EQ(F.ComponentCount(), 0);
    EXPECT_EQ(F.ControlCount(), 0);
    EXPECT_FALSE(F.ComponentState().Contains(csLoading));
}

AnsiString Nested(int Depth) {
    AnsiString S;
    for (int I = 0; I < Depth; ++I) S += "object P" + std::to_string(I) + ": TPanel\n";
    for (int I = 0; I < Depth; ++I) S += "end\n";
    return "object F: TForm\n" + S + "end\n";
}

const AnsiString Head = "object F: TForm\n  object P: TPanel\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFormFile,
    ::testing::Values(
        TBadForm{"SyntaxError", Head + "    Caption 'x'\n  end\nend\n", 3, "'=' expected"},
        TBadForm{"Truncated", Head + "    Caption = 'x'\n", 4, "Unexpected end of file"},
        TBadForm{"UnterminatedString", Head + "    Caption = 'x\n  end\nend\n", 3, "Unterminated string"},
        TBadForm{"UnknownClass", Head + "  end\n  object Q: TNoSuchThing\n  end\nend\n", 4, "Class TNoSuchThing not found"},
        TBadForm{"AbstractClass", Head + "  end\n  object Q: TWinControl\n  end\nend\n", 4, "cannot be created"},
        TBadForm{"UnknownProperty", Head + "    Colour = 5\n  end\nend\n", 3, "Property Colour does not exist in TPanel"},
        TBadForm{"WrongType", Head + "    Caption = 5\n  end\nend\n", 3, "a string expected, not an integer"},
        TBadForm{"WrongEnumValue", Head + "    Align = alSideways\n  end\nend\n", 3, "alSideways"},
        TBadForm{"WrongColourName", Head + "    Color = clPlaid\n  end\nend\n", 3, "'clPlaid' is not a value of TColor"},
        TBadForm{"WrongSetMember", Head + "    Font.Style = [fsBold, fsWide]\n  end\nend\n", 3, "fsWide"},
        TBadForm{"IntegerOutOfRange", Head + "    Left = 99999999999\n  end\nend\n", 3, "out of range"},
        TBadForm{"MissingComponent", Head + "    PopupMenu = Menu9\n  end\nend\n", 3, "Component Menu9 not found"},
        TBadForm{"ReferenceOfWrongClass", Head + "    PopupMenu = P\n  end\nend\n", 3, "needs a TPopupMenu"},
        TBadForm{"MissingHandler", Head + "    OnClick = Nowhere\n  end\nend\n", 3, "Handler Nowhere for OnClick not found"},
        TBadForm{"HandlerOfWrongType", Head + "    OnClick = TreeChange\n  end\nend\n", 3, "needs a TNotifyEvent"},
        TBadForm{"DuplicateName", Head + "  end\n  object p: TPanel\n  end\nend\n", 4, "already exists"},
        TBadForm{"WrongRootClass", "object F: TPanel\nend\n", 1, "not TForm"},
        TBadForm{"TrailingText", "object F: TForm\nend\nend\n", 3, "End of file expected"},
        TBadForm{"DeeplyNested", Nested(MaxFormNesting + 1), MaxFormNesting + 2, "nested more than"},
        TBadForm{"Huge", "object F: TForm\n  Caption = '" + AnsiString(MaxFormFileSize, 'x') + "'\nend\n", 0, "too large"}),
    [](const auto& Info) { return AnsiString(Info.param.Name); });

TEST(FormFile, ACreatedRootIsFreedWhenItsReadFails) {
    THostScope Host;
    TForm Owner(nullptr);
    // An integer for Caption fails after the panel exists. The owner's count of 0 shows that the
    // half-read panel was destroyed.
    EXPECT_THROW(CreateComponentFromText("object P: TPanel\n  Caption = 1\nend\n", &Owner), EReadError);
    EXPECT_EQ(Owner.ComponentCount(), 0);
    // Without an owner the caller must free the component, hence the unique_ptr.
    std::unique_ptr<TComponent> Made(CreateComponentFromText("object P: TPanel\n  Caption = 'ok'\nend\n", nullptr));
    EXPECT_EQ(static_cast<TPanel*>(Made.get())->Caption(), "ok");
}

TEST(FormFile, WritingRefusesWhatCannotBeReadBack) {
    THostScope Host;
    TForm F(nullptr);
    F.Name = "F";
    // Has a name but is not owned by F, so a name in F's file could not lead back to it.
    TPopupMenu Outside(nullptr);
    Outside.Name = "Outside";
    auto* Tree = new TTreeView(&F);
    Tree->Name = "Tree";
    Tree->PopupMenu = &Outside;
    EXPECT_THROW(WriteComponentText(F), EWriteError) << "a reference to a component of no one's form";
    // Removes the first obstacle, so the next throw can only come from the handler.
    Tree->PopupMenu = nullptr;
    THandlerForm Other(nullptr);
    // Other publishes PanelClick, but F is a plain TForm and does not, so reading the file into F
    // would not find the name.
    Tree->OnClick = TNotifyEvent(&Other, &THandlerForm::PanelClick);
    EXPECT_THROW(WriteComponentText(F), EWriteError) << "a handler this form does not publish";
}

}  // namespace
