#include "platform/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <cstdio>

#include "platform/text.h"

namespace platform {
namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(BoxIcon icon, const std::wstring& caption, const std::wstring& text) override {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread()) {
            // No window can be shown from here: the text still reaches the user's terminal.
            std::fprintf(stderr, "%s: %s\n", WideToUtf8(caption).c_str(), WideToUtf8(text).c_str());
            std::fflush(stderr);
            return;
        }
        const QMessageBox::Icon qtIcon = icon == BoxIcon::Error     ? QMessageBox::Critical
                                         : icon == BoxIcon::Warning ? QMessageBox::Warning
                                                                    : QMessageBox::Information;
        QMessageBox box(qtIcon, QString::fromStdWString(caption), QString::fromStdWString(text), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
};

QtMessageBoxes& DefaultBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

std::atomic<MessageBoxes*> current{nullptr};

}  // namespace

MessageBoxes& GetMessageBoxes() {
    MessageBoxes* boxes = current.load();
    return boxes ? *boxes : DefaultBoxes();
}

void ShowMessageBox(BoxIcon icon, const std::wstring& caption, const std::wstring& text) {
    GetMessageBoxes().Show(icon, caption, text);
}

ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes& replacement) : previous_(current.exchange(&replacement)) {}

ScopedMessageBoxes::~ScopedMessageBoxes() { current.store(previous_); }

}  // namespace platform
