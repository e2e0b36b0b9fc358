#pragma once
// Support for the tests of the program's core.

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/account_dialogs.h"
#include "app/connection_manager.h"
#include "platform/qt/message_box.h"
#include "testsupport/temp_dir.h"

namespace apptest {

// Makes the QApplication of the test program (offscreen unless QT_QPA_PLATFORM says otherwise).
// Test programs that show widgets add qt_app_environment.cpp to their sources, which does this
// once before their tests run.
void EnsureApplication();

// Points the user's configuration, data and state folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME,
// $XDG_STATE_HOME) at fresh folders for the life of the object; the previous values come back
// afterwards.
class UserFolders {
public:
    UserFolders();
    ~UserFolders();
    std::filesystem::path Config() const { return dir_ / "config"; }
    std::filesystem::path Data() const { return dir_ / "data"; }
    std::filesystem::path State() const { return dir_ / "state"; }
    const std::filesystem::path& Root() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
    std::string oldConfig_, oldData_, oldState_;
    bool hadConfig_, hadData_, hadState_;
};

// For tests of the real local store library: the user folders of the whole test process (the
// store reads its settings through Qt, which finds the settings folder once per process) and the
// library kept loaded for the rest of the process, as its own tests keep it, so that the leak
// checker of the sanitizer build can follow what it holds.
class ResidentStore {
public:
    ResidentStore();
    ~ResidentStore();
    ResidentStore(const ResidentStore&) = delete;
    ResidentStore& operator=(const ResidentStore&) = delete;
    // Empty when the library is loaded, else why not.
    const std::string& Failure() const { return failure_; }
    static std::filesystem::path LibraryPath();
    static UserFolders& Folders();

private:
    void* handle_ = nullptr;
    std::string failure_;
};

struct RecordedBox {
    platform::BoxIcon icon;
    std::wstring caption;
    std::wstring text;
    // For questions: the button set and the answer given; for plain boxes, none.
    std::optional<platform::BoxButtons> buttons;
    std::optional<platform::BoxAnswer> answer;
    QWidget* owner = nullptr;
};

// Records the message boxes shown while it lives, instead of showing them. Questions are
// answered from the queue given with Answer(), in order; once it is empty, with the set's
// refusing button (No, or Cancel where the set has one), as a box nobody could see.
class BoxRecorder : public platform::MessageBoxes {
public:
    BoxRecorder() : scope_(*this) {}
    void Show(QWidget* owner, platform::BoxIcon icon, const std::wstring& caption, const std::wstring& text) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({icon, caption, text, std::nullopt, std::nullopt, owner});
    }
    platform::BoxAnswer Ask(QWidget* owner, platform::BoxIcon icon, const std::wstring& caption,
                            const std::wstring& text, platform::BoxButtons buttons, platform::BoxAnswer) override {
        std::lock_guard lock(mutex_);
        platform::BoxAnswer answer = platform::RefusingAnswer(buttons);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        boxes_.push_back({icon, caption, text, buttons, answer, owner});
        return answer;
    }
    // Queues the answers of the next questions.
    void Answer(std::initializer_list<platform::BoxAnswer> answers) {
        std::lock_guard lock(mutex_);
        answers_.insert(answers_.end(), answers);
    }
    std::vector<RecordedBox> Boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<RecordedBox> boxes_;
    std::deque<platform::BoxAnswer> answers_;
    platform::ScopedMessageBoxes scope_;
};

// Answers the account dialogs as a user would, and notes what was asked.
class ScriptedDialogs : public AccountDialogs {
public:
    std::shared_ptr<ManagedConnection> RunSetupAccountWizard(QWidget*) override {
        ++wizardRuns;
        return nullptr;
    }
    std::shared_ptr<ManagedConnection> ConnectPredefined(QWidget*) override {
        ++connectRuns;
        return connectAnswer;
    }
    std::optional<ConnectionKey> ChooseConnection(int filter, QWidget*) override {
        chooserFilters.push_back(filter);
        return chooserAnswer;
    }
    int wizardRuns = 0;
    int connectRuns = 0;
    std::shared_ptr<ManagedConnection> connectAnswer;
    std::vector<int> chooserFilters;
    std::optional<ConnectionKey> chooserAnswer;
};

// The test-only stand-ins of the run-time libraries (tests/app/fake_libs) in the bin folder.
std::filesystem::path FakeLibrary(const char* name);

// What a fake library counted, read through a second handle on the same loaded copy.
struct FakeState {
    int streamsMade, streamsReleased, freeMapCalls, freeListCalls;
    wchar_t initText[128];
};

class FakeProbe {
public:
    explicit FakeProbe(const char* name);
    ~FakeProbe();
    FakeState State() const;
    // Makes the n-th stream request from now on (1-based) yield no stream; 0: none fails.
    void FailStreamRequest(int n) const;
    void FailSync(bool fails) const;

private:
    void* Symbol(const char* name) const;
    void* library_;
};

// The whole file as bytes; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& path);
// The file split at "\r\n".
std::vector<std::string> ReadLines(const std::filesystem::path& path);

}  // namespace apptest
