// "Log Hours?" under Qt's offscreen platform: its answers and boxes, and what it remembers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPushButton>

#include "app/settings.h"
#include "app_test_support.h"
#include "program/close_dialog.h"

namespace program {
namespace {

TEST(CloseDialogTest, AnswersCarryTheBoxesAndOnlyAnOfferedAllBoxIsRemembered) {
    // Each row sets the boxes, clicks one button and checks the reply and the stored same-for-all
    // setting, which is written only when the all box is shown and the answer is not Cancel.
    const struct {
        const char* what;
        bool offerForAll, keep, all;
        CloseAnswer button;
        CloseReply reply;
        bool settingWritten;
    } cases[] = {
        {"Yes for all", true, false, true, CloseAnswer::Yes, {CloseAnswer::Yes, false, true}, true},
        {"No, keep, for all", true, true, true, CloseAnswer::No, {CloseAnswer::No, true, true}, true},
        {"No, one timer only", true, false, false, CloseAnswer::No, {CloseAnswer::No, false, false}, true},
        {"one window: no all box, no setting", false, true, false, CloseAnswer::No, {CloseAnswer::No, true, false},
         false},
        {"Cancel forgets the boxes", true, true, true, CloseAnswer::Cancel, {CloseAnswer::Cancel, false, false},
         false},
    };
    for (const auto& c : cases) {
        // Fresh user folders for each row, and the setting is cleared before the dialog is made,
        // so a value written by an earlier row cannot carry over.
        apptest::UserFolders folders;
        SetDoSameForAllTimers(false);
        CloseTimerConfirmation dialog("Website - Design - 01:15:00 (running)", c.offerForAll);
        dialog.show();
        EXPECT_EQ(dialog.AllBox()->isVisible(), c.offerForAll) << c.what;
        dialog.KeepBox()->setChecked(c.keep);
        if (c.offerForAll)
            dialog.AllBox()->setChecked(c.all);
        // While keep is checked, Yes is disabled.
        EXPECT_EQ(dialog.YesButton()->isEnabled(), !c.keep) << c.what << ": a kept timer is not logged";
        (c.button == CloseAnswer::Yes ? dialog.YesButton()
         : c.button == CloseAnswer::No ? dialog.NoButton()
                                        : dialog.CancelButton())
            ->click();
        // Any of the three buttons closes the dialog.
        EXPECT_FALSE(dialog.isVisible()) << c.what;
        const CloseReply reply = dialog.Reply();
        EXPECT_EQ(reply.answer, c.reply.answer) << c.what;
        EXPECT_EQ(reply.keep, c.reply.keep) << c.what;
        EXPECT_EQ(reply.sameForAll, c.reply.sameForAll) << c.what;
        // Expected true only for a written setting with the all box checked; "No, one timer only"
        // writes false.
        EXPECT_EQ(GetDoSameForAllTimers(), c.settingWritten && c.all) << c.what;
    }
}

TEST(CloseDialogTest, Screenshot) {
    CloseTimerConfirmation dialog("Website redesign - Design - 01:15:00 (running)", true);
    dialog.show();
    // Saved to a screenshots folder beside the test binary folder; mkpath creates it when it is
    // missing.
    const QString folder = QString(HG_TEST_BIN_DIR) + "/../screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(folder + "/close_timer_confirmation.png"));
}

}  // namespace
}  // namespace program
