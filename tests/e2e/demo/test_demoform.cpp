// The demo's form on the sample database, headless: the busy notice around an expansion, the
// count of checked nodes, switching strategies, and the data panel following the tree.
#include <gtest/gtest.h>

#include <filesystem>

#include <vcldb/driver.h>

#include "demoform.h"

using namespace demo;
using namespace vcl;
namespace fs = std::filesystem;

namespace {

// Records what the status line said each time the form asked for it to be shown at once.
class TRecordingHost : public THeadlessHost {
public:
    // Lets the headless host do its work first, then notes the caption. Updates of other controls
    // are ignored, so Shown holds nothing but texts of the watched control.
    void Update(TControl* Control) override {
        THeadlessHost::Update(Control);
        if (Control == Watched) Shown.push_back(Control->Caption());
    }
    // Stays null until SetUp has started the form, so updates made during the start are not
    // recorded and Shown begins with what the test causes.
    TControl* Watched = nullptr;
    std::vector<AnsiString> Shown;
};

// Runs a whole form on a new sample database under the recording host. Tests send keys the way a
// host would, or act on the tree's nodes directly, and then read the status line and the labels of
// the data panel.
class DemoForm : public testing::Test {
protected:
    void SetUp() override {
        // The name holds only the process id, so the tests of one run use the same folder in turn;
        // it is removed both before and after each test. It is not created here, because making
        // the sample creates the folders it needs.
        Folder = fs::temp_directory_path() / ("ramelo-demoform-" + std::to_string(::getpid()));
        fs::remove_all(Folder);
        // The host has to be in place before the form is built, so that the form works with it
        // from the start.
        Old = SetWindowHost(&Host);
        Data = TChainData::Sample((Folder / "sample.db").string(), false);
        Form = std::make_unique<TDemoForm>(nullptr, *Data, TStartStrategy::Multi, nullptr);
        // Sizes are in pixels, so a screen of 100 columns and 30 rows is multiplied by the size of
        // a character cell.
        Form->SetBounds(0, 0, 100 * CellWidth, 30 * CellHeight);
        Form->Start();
        Host.Watched = Form->StatusLine();
    }
    void TearDown() override {
        // The form was built on a reference to the chain, so it goes first, while the chain and
        // the host are still there. The folder is removed last, once the database in it is closed.
        Form.reset();
        Data.reset();
        SetWindowHost(Old);
        fs::remove_all(Folder);
    }

    TTreeNode* Root() const { return Form->Tree()->Items->GetFirstNode(); }
    AnsiString Status() const { return Form->StatusLine()->Caption(); }
    void Key(WORD VirtualKey) {
        Form->HostKey(WM_KEYDOWN, VirtualKey, {});
        Form->HostKey(WM_KEYUP, VirtualKey, {});
    }
    // A typed character, as a terminal reports it: key down, the character, key up.
    void Type(char C) {
        // Letter keys have the code of the capital letter, so 'q' is sent as key 'Q' with the
        // character 'q'. The cast to unsigned char is needed because toupper is undefined for
        // negative values.
        const WORD Virtual = static_cast<WORD>(std::toupper(static_cast<unsigned char>(C)));
        Form->HostKey(WM_KEYDOWN, Virtual, {});
        Form->HostKey(WM_CHAR, static_cast<unsigned char>(C), {});
        Form->HostKey(WM_KEYUP, Virtual, {});
    }
    // The value labels of the data panel that show, and their texts.
    std::vector<AnsiString> ShownValues() const {
        std::vector<AnsiString> Texts;
        for (int I = 0; I < Form->ComponentCount(); ++I)
            if (auto* T = dynamic_cast<TDBText*>(Form->Components(I)); T && T->Visible()) Texts.push_back(T->Caption());
        return Texts;
    }
    // The data-aware labels' texts, one per field of the chain.
    std::vector<AnsiString> PanelTexts() const {
        std::vector<AnsiString> Texts;
        for (int I = 0; I < Form->ComponentCount(); ++I)
            if (auto* T = dynamic_cast<TDBText*>(Form->Components(I))) Texts.push_back(T->Caption());
        return Texts;
    }
    // Looks for a label whose whole text is equal, hidden labels included. It tells what the
    // data-aware labels hold, not whether they can be seen; ShownValues is for that.
    bool PanelShows(const AnsiString& Text) const {
        const auto Texts = PanelTexts();
        return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
    }

    fs::path Folder;
    TRecordingHost Host;
    TWindowHost* Old = nullptr;
    std::unique_ptr<TChainData> Data;
    std::unique_ptr<TDemoForm> Form;
};

TEST_F(DemoForm, StartsWithTheRootSelectedAndTheStatusLineReady) {
    ASSERT_NE(Root(), nullptr);
    EXPECT_TRUE(Root()->Selected());
    EXPECT_EQ(Status(), " Ready | 0 checked | strategy: multi select");
}

TEST_F(DemoForm, ShowsABusyNoticeAtOnceWhileAnExpansionRuns) {
    Root()->Expand(false);
    // Exactly two updates belong to one expansion: the notice before the work and the ready text
    // after it. The texts are compared at their start only, since the count and the strategy
    // follow.
    ASSERT_EQ(Host.Shown.size(), 2u);
    EXPECT_EQ(Host.Shown[0].rfind(" Busy: expanding...", 0), 0u) << Host.Shown[0];
    EXPECT_EQ(Host.Shown[1].rfind(" Ready", 0), 0u) << Host.Shown[1];
    EXPECT_EQ(Root()->Count(), 12);
}

TEST_F(DemoForm, CountsTheCheckedNodes) {
    Root()->Expand(false);
    // The cast relies on the tree making its nodes as TRameloNode.
    auto* First = static_cast<ramelo::TRameloNode*>(Root()->getFirstChild());
    First->Change_CheckStatus();
    static_cast<ramelo::TRameloNode*>(First->getNextSibling())->Change_CheckStatus();
    // The nodes were checked directly and not through a key sent to the form, so the status line
    // is brought up to date by hand.
    Form->UpdateStatus();
    EXPECT_EQ(Status(), " Ready | 2 checked | strategy: multi select");
}

TEST_F(DemoForm, F2GoesThroughTheFiveStrategiesAndBack) {
    // The form starts on multi select, so the list begins with the strategy after it, and the
    // fifth press comes back to the start.
    const char* Expected[] = {"multi on tag", "multi on last level", "multi on one level", "one select",
                              "multi select"};
    for (const char* Name : Expected) {
        Key(VK_F2);
        EXPECT_NE(Status().find(std::string("strategy: ") + Name), std::string::npos) << Status();
    }
}

TEST_F(DemoForm, TheDataPanelFollowsTheSelectedNode) {
    Root()->Expand(false);
    // Items count from 0, so this is the fourth customer.
    TTreeNode* Delgado = Root()->Item(3);
    Delgado->SetSelected(true);
    EXPECT_TRUE(PanelShows("Delgado Hermanos"));
    EXPECT_TRUE(PanelShows("Valencia"));
    Delgado->Expand(false);
    Delgado->Item(0)->SetSelected(true);
    EXPECT_TRUE(PanelShows("SO-1009"));
    EXPECT_TRUE(PanelShows("cancelled"));
    EXPECT_TRUE(PanelShows("Delgado Hermanos")) << "the master stays on the order's customer";
}

TEST_F(DemoForm, TheBlocksOfTheLevelsBelowTheSelectedNodeAreBlank) {
    EXPECT_TRUE(ShownValues().empty()) << "the root stands for no record";
    Root()->Expand(false);
    TTreeNode* Delgado = Root()->Item(3);
    Delgado->SetSelected(true);
    // Each level has five fields, so the number of visible labels is five times the depth of the
    // selected node: 5 on a customer, 10 on an order, 15 on an item. Blocks of the levels above
    // stay visible.
    EXPECT_EQ(ShownValues().size(), 5u) << "the customer's fields only";
    Delgado->Expand(false);
    Delgado->Item(1)->SetSelected(true);
    EXPECT_EQ(ShownValues().size(), 10u);
    Delgado->Item(1)->Expand(false);
    Delgado->Item(1)->Item(0)->SetSelected(true);
    EXPECT_EQ(ShownValues().size(), 15u);
    Root()->SetSelected(true);
    EXPECT_TRUE(ShownValues().empty());
}

TEST_F(DemoForm, TheDataPanelScrollsToTheSelectedLevelWhenItDoesNotFit) {
    // The form is cut from 30 rows to 12 to make the panel too small for its content. The
    // assertion that follows checks this, since otherwise there would be nothing to scroll.
    Form->SetBounds(0, 0, 100 * CellWidth, 12 * CellHeight);
    TDataPanel* Panel = Form->DataPanel();
    ASSERT_GT(Panel->RowCount(), Panel->ClientHeight() / CellHeight);
    EXPECT_EQ(Panel->TopRow(), 0);
    Root()->Expand(false);
    // A node has its children only after it has been expanded, so the way down to an item is
    // opened one level at a time.
    Root()->Item(3)->Expand(false);
    Root()->Item(3)->Item(1)->Expand(false);
    Root()->Item(3)->Item(1)->Item(0)->SetSelected(true);
    EXPECT_GT(Panel->TopRow(), 0) << "the items block is in view";
    // A positive delta of 120 in the high word is one notch upwards. Ten notches are meant to go
    // past the top, which shows that the position stops at 0.
    for (int I = 0; I < 10; ++I) Panel->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(Panel->TopRow(), 0) << "the wheel scrolls back up, and no further than the top";
}

TEST_F(DemoForm, AfterAStrategySwitchTheBoxesAreWhereTheStrategyAllowsAndNoneIsChecked) {
    Root()->Expand(false);
    Root()->Item(3)->Expand(false);
    auto* Customer = static_cast<ramelo::TRameloNode*>(Root()->Item(3));
    // One customer and one of its orders are checked, so the switch has to clear a node that loses
    // its box as well as one that keeps it.
    Customer->Change_CheckStatus();
    static_cast<ramelo::TRameloNode*>(Customer->Item(0))->Change_CheckStatus();
    Form->UpdateStatus();
    ASSERT_NE(Status().find("2 checked"), std::string::npos);
    Key(VK_F2);  // multi on tag: only the orders carry the tag
    EXPECT_NE(Status().find("0 checked"), std::string::npos) << Status();
    EXPECT_EQ(Customer->StateIndex(), -1) << "a customer cannot be checked";
    EXPECT_EQ(Customer->Item(0)->StateIndex(), ramelo::STATEBOXARRAY[0]) << "an order can, and is not";
    // Asks the tree's own list, so a count that was merely reset in the status line would not
    // pass.
    EXPECT_EQ(Form->Tree()->Get_SelectedNodes()->Count(), 0);
}

TEST_F(DemoForm, F1ShowsTheKeysUntilTheNextKeyWhichDoesNothingElse) {
    Key(VK_F1);
    EXPECT_TRUE(Form->HelpBox()->Visible());
    // Outside the help this key quits, so it shows best that the key that closes the box is used
    // up.
    Type('q');
    EXPECT_FALSE(Form->HelpBox()->Visible());
    EXPECT_FALSE(Form->QuitRequested());
    Key(VK_RIGHT);
    EXPECT_TRUE(Root()->Expanded()) << "the demo did not quit; keys work again";
}

TEST_F(DemoForm, QInTheMiddleOfASearchSearches) {
    Root()->Expand(false);
    Type('i');
    EXPECT_EQ(Form->Tree()->Selected()->Text().rfind("Istituto", 0), 0u);
    // With a search under way the letter belongs to the search, although the same key quits at
    // other times.
    Type('q');
    EXPECT_FALSE(Form->QuitRequested()) << "the letter went to the search";
    Type('i');
    // Escape ends the search, after which the next q is taken as a command again.
    Key(VK_ESCAPE);
    Type('q');
    EXPECT_TRUE(Form->QuitRequested()) << "once the search has ended, q quits";
}

TEST_F(DemoForm, RowTextPutsTextBeforeNumbersAndLeavesNoGapForEmptyValues) {
    const std::string Path = (Folder / "notes.db").string();
    {
        vcl::TConnectionOptions O;
        O.Path = Path;
        O.Create = true;
        vcl::OpenConnection("SQLITE", O)->ExecuteScript(
            "CREATE TABLE notes(id INTEGER PRIMARY KEY, pages INTEGER, title TEXT, author TEXT, note TEXT);"
            "INSERT INTO notes VALUES (1, 12, 'Alpha', NULL, 'first'), (2, NULL, 'Beta', '', 'second');");
    }
    auto Notes = TChainData::Open(Path, ParseChain("notes"), false);
    // Declared after the chain it shows, so it is destroyed before it.
    TDemoForm NotesForm(nullptr, *Notes, TStartStrategy::Multi, nullptr);
    NotesForm.SetBounds(0, 0, 100 * CellWidth, 30 * CellHeight);
    NotesForm.Start();
    TTreeNode* NotesRoot = NotesForm.Tree()->Items->GetFirstNode();
    NotesRoot->Expand(false);
    ASSERT_EQ(NotesRoot->Count(), 2);
    // The number 12 comes last although pages is declared before title, and the missing author
    // leaves no double space. In the second row the missing pages and the empty author are
    // skipped, which leaves "Beta second". The key id does not appear in either.
    EXPECT_EQ(NotesRoot->Item(0)->Text(), "Alpha first 12");
    EXPECT_EQ(NotesRoot->Item(1)->Text(), "Beta second");
}

TEST(DemoLevelGlyphs, NoTwoLevelsShareAGlyph) {
    // A level takes the first letter of its name that is still free. The A of albums is taken by
    // artists, so it gets L; three times employees gives E, M and P. A name with no letter to take
    // gets a digit instead.
    EXPECT_EQ(LevelGlyphs({"artists", "albums", "tracks"}), (std::vector<AnsiString>{"A", "L", "T"}));
    EXPECT_EQ(LevelGlyphs({"employees", "employees", "employees"}), (std::vector<AnsiString>{"E", "M", "P"}));
    EXPECT_EQ(LevelGlyphs({"a", "a", "東京"}), (std::vector<AnsiString>{"A", "1", "2"}));
}

}  // namespace
