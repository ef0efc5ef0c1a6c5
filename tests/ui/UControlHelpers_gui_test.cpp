// Guards the shared window helpers and the scripted prompt itself.
#include "ui/base/UControlHelpers.h"

#include "ui/base/UPromptService.h"
#include "ui/base/UScriptedPrompt.h"

#include "files/base/UEncodingList.h"
#include "platform/base/Error.h"
#include "support/UConf.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ControlHelpersTest = uitest::WindowTest;

TEST_F(ControlHelpersTest, MustFindComponentNamesWhatIsMissingAndWhere) {
    QWidget Owner;
    Owner.setObjectName("OpenTxtDlg");
    auto* Edit = new QLineEdit(&Owner);
    Edit->setObjectName("edtFile");
    EXPECT_EQ(&MustFindComponent(Owner, "edtFile"), Edit);
    // Comparing addresses proves that the typed lookup returns the child itself by reference, so
    // the caller owns nothing new.
    EXPECT_EQ(&MustFindControl<QLineEdit>(Owner, "edtFile"), Edit);
    for (const char* Name : {"edtMissing"}) {
        try {
            (void)MustFindComponent(Owner, Name);
            // Reached only when the lookup returns without throwing, which would otherwise let the
            // loop pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_STREQ(Error.what(), "Can not find 'edtMissing' in 'OpenTxtDlg'");
        }
    }
    // The name exists here but belongs to a QLineEdit, so a control of the wrong type must throw
    // just as a missing one does.
    EXPECT_THROW((void)MustFindControl<QComboBox>(Owner, "edtFile"), EKestrova);
}

TEST_F(ControlHelpersTest, SafeSetFocusSkipsControlsThatCannotTakeIt) {
    QWidget Owner;
    auto* Shown = new QLineEdit(&Owner);
    auto* Disabled = new QLineEdit(&Owner);
    Disabled->setEnabled(false);
    auto* Hidden = new QLineEdit(&Owner);
    Owner.show();
    // Hidden after the owner is shown, so that this child alone is invisible while its siblings
    // appear with the window.
    Hidden->hide();
    QApplication::processEvents();
    // A null control must be accepted and do nothing.
    SafeSetFocus(nullptr);
    SafeSetFocus(Hidden);
    SafeSetFocus(Disabled);
    EXPECT_FALSE(Hidden->hasFocus());
    EXPECT_FALSE(Disabled->hasFocus());
    Owner.activateWindow();
    SafeSetFocus(Shown);
    // Asks the window which child holds its focus rather than calling hasFocus(), which would also
    // need the window to be active.
    EXPECT_EQ(Owner.focusWidget(), Shown);
}

TEST_F(ControlHelpersTest, TheDataFileFolderIsRemembered) {
    const std::string Folder = Home->Home().string() + "/data";
    std::filesystem::create_directories(Folder);
    EXPECT_EQ(RememberDataFileFolder(Folder + "/a.csv"), Folder);
    EXPECT_EQ(ReadConf("LastOpenFolder"), Folder);
    EXPECT_EQ(ReadLastOpenFolder(), Folder);
    // A file directly under the root keeps "/" as its folder instead of becoming an empty string.
    EXPECT_EQ(RememberDataFileFolder("/a.csv"), "/");
    EXPECT_EQ(RememberDataFileFolder(""), "");
    // The empty path returned "" without overwriting the setting, so the root from the call before
    // it is still stored.
    EXPECT_EQ(ReadConf("LastOpenFolder"), "/");
}

TEST_F(ControlHelpersTest, ComboHelpersFillAndWiden) {
    QComboBox Box;
    Box.addItem("old");
    FillEncodingCombo(Box);
    // Equal counts show that the "old" entry was removed before filling, not kept ahead of the
    // encodings.
    ASSERT_EQ(static_cast<size_t>(Box.count()), EncodingList().size());
    EXPECT_EQ(Box.currentIndex(), 0);
    EXPECT_EQ(Box.itemText(0).toStdString(), std::string(EncodingList()[0].DisplayName));
    // Clears any earlier minimum so that the first fit is measured from the items alone.
    Box.view()->setMinimumWidth(0);
    FitControlWidthToItems(Box);
    const int Once = Box.view()->minimumWidth();
    const QFontMetrics Metrics(Box.font());
    EXPECT_GE(Once, Metrics.horizontalAdvance("CP1250 (Central European)") +
                        Metrics.horizontalAdvance("ok"));
    // The margin is added again when the list is already wider than every item.
    FitControlWidthToItems(Box);
    EXPECT_EQ(Box.view()->minimumWidth(), Once + Metrics.horizontalAdvance("ok"));
}

TEST_F(ControlHelpersTest, FiltersBecomeFileDialogFilters) {
    struct Case {
        const char* Filter;
        const char* Expected;
    };
    // Labels and patterns alternate between the bars: the second case splits into four parts, of
    // which the first and third are kept and joined by a newline. Inside the brackets both ";" and
    // "," turn into spaces. The last case has no pattern part and still converts.
    const Case Cases[] = {
        {"Sql File (*.sql)|*.sql", "Sql File (*.sql)"},
        {"File To Table Session (*.ldr;*.xlf)|*.ldr;*.xlf|Xls load session file (*.xlf)|*.xlf",
         "File To Table Session (*.ldr *.xlf)\nXls load session file (*.xlf)"},
        {"Excel (*.xls,*.xlsx)", "Excel (*.xls *.xlsx)"},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(QtFileFilter(Item.Filter), Item.Expected) << Item.Filter;
}

TEST(ScriptedPromptTest, AnUnexpectedQuestionIsRecordedAndAnsweredAsCancelled) {
    TScriptedPrompt Prompt;
    std::vector<std::string> Seen;
    Prompt.OnProblem = [&Seen](const std::string& Problem) { Seen.push_back(Problem); };
    Prompt.ExpectConfirm("Save changed session now?", true);
    Prompt.ExpectMessage("Done.");
    EXPECT_EQ(&GetPrompt(), &Prompt);
    EXPECT_TRUE(GetPrompt().Confirm("Save changed session now?"));
    // The script expects a message next, so this confirm does not match and gets false, the
    // cancelled answer. The expected message is not used up by the mismatch.
    EXPECT_FALSE(GetPrompt().Confirm("Overwrite?"));
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0], "expected message: Done., asked confirm: Overwrite?");
    const std::vector<std::string> Problems = Prompt.GetProblems();
    // One entry is the mismatch reported at once through OnProblem; the other is the message still
    // waiting in the script, which appears when the problems are collected.
    ASSERT_EQ(Problems.size(), 2u);
    EXPECT_EQ(Problems[1], "never asked message: Done.");
}

} // namespace
