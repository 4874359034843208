// The demo's chain in a form file: the shipped file and what the writer writes build the chain
// of the default start, and a file that cannot be read says where and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>

#include "chaindata.h"

using namespace demo;
using namespace vcl;
using namespace ramelo;
namespace fs = std::filesystem;

namespace {

// What the demo takes from a chain: each level's table, links and index, and the tree's setup.
std::string ChainOf(const TChainData& Data) {
    // The chain is turned into text so that two chains can be compared as strings, and a failure
    // shows which line differs.
    std::ostringstream S;
    for (const TDataLevel& L : Data.Levels()) {
        S << L.Title << " " << L.Table << " link=" << L.LinkFields << " master=" << L.MasterFields
          << " tag=" << L.DataSet->Tag << " open=" << L.DataSet->Active();
        // A query level has no index to report, so these parts are written for tables only. The
        // master source is given by name, because its address differs from chain to chain.
        if (auto* T = dynamic_cast<TTable*>(L.DataSet))
            S << " index=" << T->IndexName() << "/" << T->IndexFieldNames()
              << " mastersource=" << (T->MasterSource() ? T->MasterSource()->GetName() : "nil");
        S << "\n";
    }
    TRameloView Tree(nullptr);
    // A tree made just for this call receives the chain's setup, so the settings are read back
    // from a real tree.
    Data.SetUpTree(Tree, tssMultiSelect);
    // For the last data source only a yes or no is written, whether it is this chain's own, since
    // a pointer would never match between two chains.
    S << "root=" << AnsiString(Tree.RootText) << " select=" << static_cast<int>(Tree.SelectStrategy)
      << " insert=" << static_cast<int>(Tree.InsertStrategy) << " separator=" << AnsiString(Tree.SeparatorString)
      << " drag=" << static_cast<int>(Tree.DragMode) << " align=" << static_cast<int>(Tree.Align)
      << " last=" << (static_cast<TDataSource*>(Tree.LastDataSource) == Data.LastDataSource()) << "\n";
    return S.str();
}

// Gives each test an empty folder, in which it writes form files and makes the sample database
// they are read with.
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
        // Binary mode keeps the line ends as they are in Text, and the stream is closed before the
        // path is returned.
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
    // Besides giving the text to compare with, this makes the sample database that the form is
    // then read on.
    const std::string Expected = DefaultChain();
    EXPECT_EQ(ChainOf(*TChainData::FromForm(RAMELO_SAMPLE_FORM, Database())), Expected);
}

TEST_F(DemoFormFile, WrittenFormReadsBackIntoTheSameChainOnAnyDatabaseFile) {
    std::string Text;
    {
        const auto Data = TChainData::Sample(Database(), false);
        // The block closes this chain before DefaultChain opens the same database. The strategy
        // passed is the one that ChainOf sets, so the trees can be equal.
        Text = Data->FormText(tssMultiSelect);
    }
    const std::string Expected = DefaultChain();
    // The file is read on a sample database made where the demo is told, not where it was written.
    const std::string Other = (Folder / "elsewhere" / "other.db").string();
    const std::string Form = File("written.form", Text);
    {
        // The folder elsewhere does not exist, so reading the form has to make both the folder and
        // the sample in it.
        const auto Data = TChainData::FromForm(Form, Other);
        EXPECT_EQ(ChainOf(*Data), Expected);
        EXPECT_EQ(Data->Path(), Other);
        EXPECT_FALSE(Data->ReadOnly());
    }
    EXPECT_TRUE(TChainData::FromForm(Form, Other, true)->ReadOnly()) << "--read-only reaches the form's database";
}


TEST_F(DemoFormFile, AFormThatLeavesEverythingClosedIsOpenedAndShowsTheSameChain) {
    std::ifstream In(RAMELO_SAMPLE_FORM, std::ios::binary);
    // The parentheses around the first argument keep the line from being read as the declaration
    // of a function.
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // Replaces each occurrence in turn: "Connected = True" is cut before the equals sign and
    // becomes "Connected = False". The new text no longer contains the old, so the inner loop
    // comes to an end.
    for (const std::string From : {"Connected = True", "Active = True"})
        for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From))
            Text.replace(At, From.size(), From.substr(0, From.find('=')) + "= False");
    const std::string Expected = DefaultChain();
    EXPECT_EQ(ChainOf(*TChainData::FromForm(File("closed.form", Text), Database())), Expected);
}

// A change to the shipped form file and the message it must give.
struct TBadForm {
    // Becomes the last part of the test's name, so it may hold only letters and digits.
    const char* Name;
    const char* From;  // replaced in the shipped file by To
    const char* To;
    // A part of the expected message, which may stand anywhere in it.
    const char* Message;
};

// Adds a row of BadForms to the fixture; the folder and the helpers are the same.
class DemoBadFormFile : public DemoFormFile, public testing::WithParamInterface<TBadForm> {};

TEST_P(DemoBadFormFile, IsRefusedWithTheReadersMessageAndItsLine) {
    std::ifstream In(RAMELO_SAMPLE_FORM, std::ios::binary);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const TBadForm& Bad = GetParam();
    // Only the first occurrence is changed. If the shipped form no longer contains the text, the
    // assertion stops the test rather than letting it read an unchanged form.
    const std::size_t At = Text.find(Bad.From);
    ASSERT_NE(At, std::string::npos) << Bad.From;
    Text.replace(At, std::strlen(Bad.From), Bad.To);
    const std::string Form = File("bad.form", Text);
    try {
        TChainData::FromForm(Form, Database());
        FAIL() << "read without error";
    } catch (const std::exception& E) {
        const std::string Message = E.what();
        // The message must begin with the path of the form file; what was wrong follows after it.
        EXPECT_EQ(Message.rfind(Form + ": ", 0), 0u) << Message;
        EXPECT_NE(Message.find(Bad.Message), std::string::npos) << Message;
    }
    // The sample database is still the sample, and a second read on it works.
    EXPECT_EQ(TChainData::FromForm(RAMELO_SAMPLE_FORM, Database())->Levels().size(), 3u);
}

// Each row spoils one thing in the shipped form. In SyntaxError the value after Tag is missing, so
// the reader meets the word object on the next line and reports that line, 3.
const TBadForm BadForms[] = {
    {"SyntaxError", "  Tag = 0\n  object Database", "  Tag = \n  object Database", "Line 3: "},
    {"CutShort", "    OnTreeViewAction = nil\n  end\nend", "    OnTreeViewAction = nil\n  end", "Line "},
    {"WrongRootClass", "object DemoData: TComponent", "object DemoData: TForm", "Line 1: Form file is of class TForm"},
    {"UnknownClass", "object DataSource2: TDataSource", "object DataSource2: TNoSuchSource", "Class TNoSuchSource not found"},
    {"MissingReference", "MasterSource = DataSource2", "MasterSource = DataSource9", "DataSource9"},
    {"MissingTable", "TableName = 'items'", "TableName = 'nowhere'", "nowhere"},
    {"NoDatabase", "object Database: TDatabase", "object Database: TDataSource", "The form has no TDatabase"},
    {"NoTree", "object Tree: TRameloView", "object Tree: TDataSource", "The form has no TRameloView"},
    {"TreeOnNoSource", "LastDataSource = DataSource3", "LastDataSource = Table3", "Table3 is not a data source"},
    {"TreeWithoutSource", "LastDataSource = DataSource3", "LastDataSource = nil", "The tree has no LastDataSource"},
    {"UnknownTreeProperty", "    RootText = ", "    Bogus = 1\n    RootText = ", "Property Bogus does not exist"},
    {"WrongTreeType", "SelectStrategy = tssMultiSelect", "SelectStrategy = 'many'", "SelectStrategy"},
};

// Names each case after its row, so a failure reads as NoTree or CutShort instead of a number.
INSTANTIATE_TEST_SUITE_P(Cases, DemoBadFormFile, testing::ValuesIn(BadForms),
                         [](const testing::TestParamInfo<TBadForm>& I) { return std::string(I.param.Name); });

TEST_F(DemoFormFile, AMissingFormFileIsNamed) {
    try {
        // File returns the folder's path with "/x" at its end. Cut back to the folder's length it
        // is the folder again, so for "/tmp/f" the path asked for is "/tmp/f/missing.form".
        TChainData::FromForm(File("x", "").substr(0, Folder.string().size()) + "/missing.form", Database());
        FAIL() << "read without error";
    } catch (const std::exception& E) {
        EXPECT_NE(std::string(E.what()).find("missing.form: No such file or directory"), std::string::npos) << E.what();
    }
}
