#include "app/file_log.h"

#include <ctime>
#include <system_error>

#include "app/secrets.h"
#include "app/settings.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace

std::filesystem::path GetFailureLogPath() { return std::filesystem::path(GetDataPath()) / "hourGlint.log"; }

std::string ToNarrowString(std::wstring_view text) { return platform::WideToUtf8(text); }

file_log::file_log(const std::filesystem::path& path) : path_(path) {
    try {
        std::error_code error;
        if (path_.has_parent_path())
            std::filesystem::create_directories(path_.parent_path(), error);
        file_ = std::make_unique<IO::File>(path_.string(), true);
    } catch (...) {
        file_.reset();
    }
}

file_log::~file_log() { Close(); }

void file_log::Write(const std::wstring& message) {
    if (!file_)
        return;
    try {
        std::error_code error;
        const auto length = std::filesystem::file_size(path_, error);
        if (!error && length == 0)
            file_->Write("\xEF\xBB\xBF");
        file_->SeekToEnd();
        file_->Write(LocalDateTimeText() + " " + ToNarrowString(MaskSecrets(message)) + "\r\n");
    } catch (...) {
        // The line is lost; a failure to log must not become a failure of its own.
    }
}

void file_log::Close() {
    if (!file_)
        return;
    try {
        file_->Close();
    } catch (...) {
    }
    file_.reset();
}
