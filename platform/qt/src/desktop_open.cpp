/*
 * Checks web addresses and local files, then hands them as URLs to the opener in use. That is the
 * Qt desktop services one unless a ScopedDesktopOpener has put another in the atomic pointer.
 * Refusals and failures throw a std::wstring naming the input as the caller gave it.
 */
#include "platform/qt/desktop_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <atomic>

namespace platform {
namespace {

class QtDesktopOpener final : public DesktopOpener {
public:
    bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::atomic<DesktopOpener*> currentOpener{nullptr};

// The Qt opener is made on the first call; a non-null replacement always wins over it.
DesktopOpener& Opener() {
    static QtDesktopOpener desktop;
    DesktopOpener* replacement = currentOpener.load();
    return replacement ? *replacement : desktop;
}

void OpenOrThrow(const QUrl& url, const std::wstring& shown) {
    if (!Opener().Open(url))
        throw std::wstring(L"The desktop could not open \"" + shown + L"\".");
}

}  // namespace

QUrl CheckedWebAddress(const std::wstring& address) {
    const QString text = QString::fromStdWString(address).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw std::wstring(L"\"" + address + L"\" is not a web address: it must start with http:// or https:// and name a host.");
    return url;
}

void OpenWebAddress(const std::wstring& address) { OpenOrThrow(CheckedWebAddress(address), address); }

void OpenLocalFile(const std::wstring& path) {
    const QFileInfo info(QString::fromStdWString(path));
    // The canonical path follows links, so a link to a regular file passes, while a directory or
    // an empty path throws.
    if (path.empty() || !info.exists() || !QFileInfo(info.canonicalFilePath()).isFile())
        throw std::wstring(L"The file \"" + path + L"\" does not exist.");
    OpenOrThrow(QUrl::fromLocalFile(info.canonicalFilePath()), path);
}

// The exchange keeps the opener it displaced, so nested scopes restore correctly when they end in
// reverse order.
ScopedDesktopOpener::ScopedDesktopOpener(DesktopOpener& replacement) : previous_(currentOpener.exchange(&replacement)) {}

ScopedDesktopOpener::~ScopedDesktopOpener() { currentOpener.store(previous_); }

}  // namespace platform
