// The demo's chain in a form file: the shipped file and what the writer writes build the chain
// of the default start, and a file that cannot be read says where and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chaindata.h"

using namespace demo;
using namespace vcl;
using namespace ramelo;
namespace fs = std::filesystem;

namespace {

// What the demo takes from a chain: each level's table, links and index, and the tree's setup.
std::string ChainOf(const TChainData& Data) {
    std::ostringstream S;
    for (const TDataLevel& L : Data.Levels()) {
        S << L.Title << " " << L.Table << " link=" << L.LinkFields << " master=" << L.MasterFields
          << " tag=" << L.DataSet->Tag << " open=" << L.DataSet->Active();
        if (auto* T = dynamic_cast<TTable*>(L.DataSet))
            S << " index=" << T->IndexName() << "/" << T->IndexFieldNames()
              << " mastersource=" << (T->MasterSource() ? T->MasterSource()->GetName() : "nil");
        S << "\n";
    }
    TRameloView Tree(nullptr);
    Data.SetUpTree(Tree, tssMultiSelect);
    S << "root=" << AnsiString(Tree.RootText) << " select=" << static_cast<int>(Tree.SelectStrategy)
      << " insert=" << static_cast<int>(Tree.InsertStrategy) << " separator=" << AnsiString(Tree.SeparatorString)
      << " drag=" << static_cast<int>(Tree.DragMode) << " align=" << static_cast<int>(Tree.Align)
      << " last=" << (static_cast<TDataSource*>(Tree.LastDataSource) == Data.LastDataSource()) << "\n";
    return S.str();
}

class DemoFormFile : public testing::Test {
protected:
    void SetUp() override {
        Folder = fs::temp_directory_path() / ("ramelo-demo-form-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }

    std::string File(const std::string& Name, const std::string& Text) const {
        const std::string Path = (Folder / Name).string();
        std::ofstream(Path, std::ios::binary) << Text;
        return Path;
    }
    std::string Database() const { return (Folder / "sample.db").string(); }
    // The default start's chain; its database is closed again before another chain opens.
    std::string DefaultChain() const { return ChainOf(*TChainData::Sample(Database(), false)); }

    fs::path Folder;
};

}  // namespace

TEST_F(DemoFormFile, ShippedFormBuildsTheChainOfTheDefaultStart) {
    const std::string Expected = DefaultChain();
    EXPECT_EQ(ChainOf(*TChainData::FromForm(RAMELO_SAMPLE_FORM, Database())), Expected);
}

TEST_F(DemoFormFile, WrittenFormReadsBackIntoTheSameChainOnAnyDatabaseFile) {
    std::string Text;
    {
        const auto Data = TChainData::Sample(Database(), false);
        Text = Data->FormText(tssMultiSelect);
    }
    const std::string Expected = DefaultChain();
    // The file is read on a sample database made where the demo is told, not where it was written.
    const std::string Other = (Folder / "elsewhere" / "other.db").string();
    const std::string Form = File("written.form", Text);
    {
        const auto Data = TChainData::FromForm(Form, Other);
        EXPECT_EQ(ChainOf(*Data), Expected);
        EXPECT_EQ(Data->Path(), Other);
        EXPECT_FALSE(Data->ReadOnly());
    }
    EXPECT_TRUE(TChainData::FromForm(Form, Other, true)->ReadOnly()) << "--read-only reaches the form's database";
}

