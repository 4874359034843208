// Modal forms, push buttons and message dialogs, worked by keys and the mouse as a user would.
#include <gtest/gtest.h>

#include "treeview_fixture.h"
#include "vcl/charcanvas.h"
#include "vcl/dialogs.h"
#include "vcl/stdctrls.h"

using namespace vcl;
using namespace vcltest;

namespace {

// The buttons of a form, left to right.
std::vector<TButton*> ButtonsOf(TCustomForm& Form) {
    std::vector<TButton*> Buttons;
    for (int I = 0; I < Form.ControlCount(); ++I)
        if (auto* B = dynamic_cast<TButton*>(Form.Controls(I))) Buttons.push_back(B);
    return Buttons;
}

// Sends both halves of a keystroke with an empty shift state, so a dialog closed by the key down
// still gets the key up.
void Key(TCustomForm& Form, WORD VirtualKey) {
    Form.HostKey(WM_KEYDOWN, VirtualKey, {});
    Form.HostKey(WM_KEYUP, VirtualKey, {});
}

// HostMouse takes screen coordinates, so a point just inside the control's corner is mapped first.
// The release carries 0 because the button is no longer held.
void ClickOn(TCustomForm& Form, TControl* Control) {
    const TPoint P = Control->ClientToScreen({2, 2});
    Form.HostMouse(WM_LBUTTONDOWN, P.X, P.Y, MK_LBUTTON);
    Form.HostMouse(WM_LBUTTONUP, P.X, P.Y, 0);
}

// Host is declared first, so it exists before Main is built and outlives it. Main owns Tree.
class DialogTest : public testing::Test {
protected:
    DialogTest() {
        Main.SetBounds(0, 0, 640, 320);
        Tree = new TTreeView(&Main);
        Tree->Parent = &Main;
        // The tree is made active before the form shows, so there is a known focus for a closing
        // dialog to return to.
        Main.ActiveControl = Tree;
        Main.Show();
    }
    THostScope Host;
    TForm Main{nullptr};
    TTreeView* Tree;
};

TEST_F(DialogTest, AMessageDialogShowsItsTextAndAnswersWithTheButtonChosen) {
    std::vector<std::string> Seen;
    // The handler runs while MessageDlg waits, so its keys decide the value returned. The focus
    // starts on No, the default passed last; Left moves it to Yes and Return answers mrYes.
    Host.Host.OnShowModal = [&](TCustomForm& Dialog) {
        EXPECT_TRUE(Dialog.Modal());
        EXPECT_EQ(Dialog.Caption(), "Confirm");
        TCharCanvas C(Dialog.Width / CellWidth, Dialog.Height / CellHeight);
        Dialog.PaintTo(C, 0, 0);
        Seen.push_back(C.Text());
        const auto Buttons = ButtonsOf(Dialog);
        // ASSERT_EQ leaves only this lambda; MessageDlg still returns and the checks after it
        // still run.
        ASSERT_EQ(Buttons.size(), 2u);
        EXPECT_TRUE(Buttons[1]->Focused()) << "the button asked for has the focus";
        Key(Dialog, VK_LEFT);
        EXPECT_TRUE(Buttons[0]->Focused());
        Key(Dialog, VK_RETURN);
    };
    EXPECT_EQ(MessageDlg("Delete 3 records?", mtConfirmation, {mbYes, mbNo}, mbNo), mrYes);
    // Guards the Seen[0] lookups below in case the handler never ran.
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_NE(Seen[0].find("Delete 3 records?"), std::string::npos);
    EXPECT_NE(Seen[0].find("[ Yes ]"), std::string::npos);
    EXPECT_NE(Seen[0].find("[ No ]"), std::string::npos);
    EXPECT_TRUE(Tree->Focused()) << "the focus goes back where it was";
}

TEST_F(DialogTest, AClickOnAButtonAnswersAndEscapeOrNoAnswerCancels) {
    // Index 1 is Retry, the second of the three buttons asked for.
    Host.Host.OnShowModal = [](TCustomForm& Dialog) { ClickOn(Dialog, ButtonsOf(Dialog).at(1)); };
    EXPECT_EQ(MessageDlg("Disk full", mtError, {mbAbort, mbRetry, mbIgnore}), mrRetry);
    // Escape answers mrCancel although the dialog has no Cancel button.
    Host.Host.OnShowModal = [](TCustomForm& Dialog) { Key(Dialog, VK_ESCAPE); };
    EXPECT_EQ(MessageDlg("Disk full", mtError, {mbAbort, mbRetry, mbIgnore}), mrCancel);
    // With no handler nothing sets an answer, and the dialog reports mrCancel instead of waiting.
    // It still counts as shown, hence a ModalCount of 3.
    Host.Host.OnShowModal = nullptr;
    EXPECT_EQ(MessageDlg("Nobody answers", mtInformation, {mbOK}), mrCancel);
    EXPECT_EQ(Host.Host.ModalCount, 3);
}

// A dialog opened right after another one was answered by a click: a click in the same place
// comes as the second press of a double click, and still presses the button under it.
TEST_F(DialogTest, RegressionAClickThatFollowsAnotherOnTheSamePlaceStillAnswers) {
    Host.Host.OnShowModal = [](TCustomForm& Dialog) {
        TButton* OK = ButtonsOf(Dialog).at(0);
        const TPoint P = OK->ClientToScreen({2, 2});
        Dialog.HostMouse(WM_LBUTTONDBLCLK, P.X, P.Y, MK_LBUTTON);
        Dialog.HostMouse(WM_LBUTTONUP, P.X, P.Y, 0);
    };
    EXPECT_EQ(MessageDlg("Its records cannot be moved.", mtWarning, {mbOK}), mrOk);
}

TEST_F(DialogTest, ButtonsStepRoundWithArrowsAndTabAndAnswerToSpace) {
    Host.Host.OnShowModal = [](TCustomForm& Dialog) {
        const auto Buttons = ButtonsOf(Dialog);
        ASSERT_EQ(Buttons.size(), 3u);
        EXPECT_TRUE(Buttons[0]->Focused());
        // The focus goes from 0 round to 2 with Left, round again to 0 with Tab, then to 1 with
        // Right. Space presses that button, Abort.
        Key(Dialog, VK_LEFT);
        EXPECT_TRUE(Buttons[2]->Focused()) << "wrapping round";
        Key(Dialog, VK_TAB);
        Key(Dialog, VK_RIGHT);
        EXPECT_TRUE(Buttons[1]->Focused());
        Key(Dialog, VK_SPACE);
    };
    EXPECT_EQ(MessageDlg("Fail, abort or retry?", mtError, {mbCancel, mbAbort, mbRetry}), mrAbort);
}

TEST_F(DialogTest, AChoiceDialogAnswersWithTheChoicesOwnResults) {
    Host.Host.OnShowModal = [](TCustomForm& Dialog) {
        EXPECT_EQ(Dialog.Caption(), "Database error");
        const auto Buttons = ButtonsOf(Dialog);
        ASSERT_EQ(Buttons.size(), 3u);
        EXPECT_EQ(Buttons[0]->Caption(), "Fail");
        EXPECT_TRUE(Buttons[2]->Focused());
        ClickOn(Dialog, Buttons[0]);
    };
    // The last argument is the index of the choice focused at the start, here Retry. The number 10
    // is the caller's own and comes back unchanged.
    EXPECT_EQ(ChoiceDlg("Database error", "constraint failed", {{"Fail", 10}, {"Abort", mrAbort}, {"Retry", mrRetry}}, 2), 10);
}

TEST_F(DialogTest, LongMessagesAreWrappedAndKeepTheirLineBreaks) {
    // 19 + 30 + 10 + 40 = 99 characters, too many for a dialog at most 64 cells wide, so the first
    // paragraph must break.
    const std::string Long = "The database said: " + std::string(30, 'x') + " and then " + std::string(40, 'y');
    Host.Host.OnShowModal = [&](TCustomForm& Dialog) {
        EXPECT_LE(Dialog.Width / CellWidth, 64);
        int Lines = 0;
        // Each line of the message is a label of its own, so counting labels counts lines; the
        // comparison adds 1 or 0.
        for (int I = 0; I < Dialog.ControlCount(); ++I) Lines += dynamic_cast<TLabel*>(Dialog.Controls(I)) != nullptr;
        EXPECT_EQ(Lines, 4) << "two wrapped lines, then the second paragraph's two";
        // Setting ModalResult answers the dialog without pressing a button.
        Dialog.ModalResult = mrOk;
    };
    EXPECT_EQ(MessageDlg(Long + "\nSecond\nparagraph", mtWarning, {mbOK}), mrOk);
}

}  // namespace
