// The local store's questions shown as the program's own boxes: on the GUI thread only.
#include <gtest/gtest.h>

#include <thread>

#include "app/file_log.h"
#include "app/store_prompt.h"
#include "app_test_support.h"
#include "store/api/stowkeeper_exports.h"

namespace {

using platform::BoxAnswer;
using platform::BoxIcon;

TEST(StorePromptTest, TheGuiThreadShowsTheStoresBoxesAndOtherThreadsGetNoWithoutABox) {
    apptest::UserFolders folders;
    apptest::BoxRecorder boxes;
    boxes.Answer({BoxAnswer::Yes, BoxAnswer::No});
    const struct {
        int kind;
        int result;
        BoxIcon icon;
        bool question;
    } cases[] = {
        {stowkeeper::kPromptQuestion, 1, BoxIcon::Warning, true},
        {stowkeeper::kPromptQuestion, 0, BoxIcon::Warning, true},
        {stowkeeper::kPromptError, 1, BoxIcon::Error, false},
        {stowkeeper::kPromptInformation, 1, BoxIcon::Information, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(AnswerStorePrompt(c.kind, L"LedgerWeave", L"Upgrade the database?", nullptr), c.result) << i;
        ASSERT_EQ(boxes.Boxes().size(), i + 1);
        const apptest::RecordedBox box = boxes.Boxes().back();
        EXPECT_EQ(box.icon, c.icon) << i;
        EXPECT_EQ(box.caption, L"LedgerWeave") << i;
        EXPECT_EQ(box.text, L"Upgrade the database?") << i;
        EXPECT_EQ(box.buttons.has_value(), c.question) << i;
    }

    // From another thread (the list loader): no box, a question is refused at once, and a
    // notice is kept in the failure log instead of being lost.
    boxes.Answer({BoxAnswer::Yes});
    int question = -1, error = -1;
    std::thread loader([&] {
        question = AnswerStorePrompt(stowkeeper::kPromptQuestion, L"LedgerWeave", L"Upgrade?", nullptr);
        error = AnswerStorePrompt(stowkeeper::kPromptError, L"LedgerWeave", L"Database Version Error", nullptr);
    });
    loader.join();
    EXPECT_EQ(question, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(boxes.Boxes().size(), std::size(cases));
    EXPECT_NE(apptest::ReadFile(GetFailureLogPath()).find("[StorePrompt(0)]Database Version Error"), std::string::npos);
}

}  // namespace
