// The demo's form on the sample database, headless: the busy notice around an expansion, the
// count of checked nodes, switching strategies, and the data panel following the tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "demoform.h"

using namespace demo;
using namespace vcl;
namespace fs = std::filesystem;

namespace {

// Records what the status line said each time the form asked for it to be shown at once.
class TRecordingHost : public THeadlessHost {
public:
    void Update(TControl* Control) override {
        THeadlessHost::Update(Control);
        if (Control == Watched) Shown.push_back(Control->Caption());
    }
    TControl* Watched = nullptr;
    std::vector<AnsiString> Shown;
};

class DemoForm : public testing::Test {
protected:
    void SetUp() override {
        Folder = fs::temp_directory_path() / ("ramelo-demoform-" + std::to_string(::getpid()));
        fs::remove_all(Folder);
        Old = SetWindowHost(&Host);
        Data = TChainData::Sample((Folder / "sample.db").string(), false);
        Form = std::make_unique<TDemoForm>(nullptr, *Data, TStartStrategy::Multi, nullptr);
        Form->SetBounds(0, 0, 100 * CellWidth, 30 * CellHeight);
        Form->Start();
        Host.Watched = Form->StatusLine();
    }
    void TearDown() override {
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
    // The data-aware labels' texts, one per field of the chain.
    std::vector<AnsiString> PanelTexts() const {
        std::vector<AnsiString> Texts;
        for (int I = 0; I < Form->ComponentCount(); ++I)
            if (auto* T = dynamic_cast<TDBText*>(Form->Components(I))) Texts.push_back(T->Caption());
        return Texts;
    }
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
    ASSERT_EQ(Host.Shown.size(), 2u);
    EXPECT_EQ(Host.Shown[0].rfind(" Busy: expanding...", 0), 0u) << Host.Shown[0];
    EXPECT_EQ(Host.Shown[1].rfind(" Ready", 0), 0u) << Host.Shown[1];
    EXPECT_EQ(Root()->Count(), 12);
}

TEST_F(DemoForm, CountsTheCheckedNodes) {
    Root()->Expand(false);
    auto* First = static_cast<ramelo::TRameloNode*>(Root()->getFirstChild());
    First->Change_CheckStatus();
    static_cast<ramelo::TRameloNode*>(First->getNextSibling())->Change_CheckStatus();
    Form->UpdateStatus();
    EXPECT_EQ(Status(), " Ready | 2 checked | strategy: multi select");
}

TEST_F(DemoForm, F2GoesThroughTheFiveStrategiesAndBack) {
    const char* Expected[] = {"multi on tag", "multi on last level", "multi on one level", "one select",
                              "multi select"};
    for (const char* Name : Expected) {
        Key(VK_F2);
        EXPECT_NE(Status().find(std::string("strategy: ") + Name), std::string::npos) << Status();
    }
}

TEST_F(DemoForm, TheDataPanelFollowsTheSelectedNode) {
    Root()->Expand(false);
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

}  // namespace
