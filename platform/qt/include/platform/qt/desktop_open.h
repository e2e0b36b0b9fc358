#pragma once
// Opening addresses and files through the desktop's handler (QDesktopServices), never through a
// shell. Only web addresses (http or https with a host) and existing regular files are opened;
// anything else is refused with a message that says why. The opener itself can be replaced for
// tests with ScopedDesktopOpener, which then receives every URL that passed the checks.

#include <string>

class QUrl;

namespace platform {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Hands the URL to the desktop; false when the desktop could not open it.
    virtual bool Open(const QUrl& url) = 0;
};

// The URL of a web address: http or https, with a host; throws a std::wstring message otherwise.
QUrl CheckedWebAddress(const std::wstring& address);

// Opens a web address. Throws a std::wstring message when the address is refused or the desktop
// could not open it.
void OpenWebAddress(const std::wstring& address);

// Opens an existing regular file (after following links) as a local file URL. Throws a
// std::wstring message when there is no such file or the desktop could not open it.
void OpenLocalFile(const std::wstring& path);

// Puts another opener in place for the life of the object.
class ScopedDesktopOpener {
public:
    explicit ScopedDesktopOpener(DesktopOpener& replacement);
    ~ScopedDesktopOpener();
    ScopedDesktopOpener(const ScopedDesktopOpener&) = delete;
    ScopedDesktopOpener& operator=(const ScopedDesktopOpener&) = delete;

private:
    DesktopOpener* previous_;
};

}  // namespace platform
