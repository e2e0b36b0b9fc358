#include "platform/desktop/display_check.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A compositor answers a sync at once; one that has not answered in this time never will.
constexpr std::chrono::milliseconds kWaylandPatience(5000);

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Whether the compositor answers a sync request on `fd` within the time: the request asks for
// the "done" event of a new callback object, which every compositor sends.
bool AnswersSync(int fd) {
    constexpr std::uint32_t kDisplay = 1, kCallback = 2, kSync = 0, kDone = 0;
    const std::uint32_t request[] = {kDisplay, (12u << 16) | kSync, kCallback};
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kWaylandPatience;
    std::vector<unsigned char> received;
    for (;;) {
        // Events are a header (object, size and opcode) and their arguments.
        while (received.size() >= 8) {
            std::uint32_t header[2];
            std::memcpy(header, received.data(), sizeof header);
            const std::size_t size = header[1] >> 16;
            if (header[0] == kCallback && (header[1] & 0xFFFF) == kDone)
                return true;
            if (size < 8 || received.size() < size)
                break;
            received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(size));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        unsigned char buffer[512];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        received.insert(received.end(), buffer, buffer + got);
    }
}

// Whether the Wayland display named in $WAYLAND_DISPLAY answers; otherwise `why` says what is
// wrong. The socket is found as the client library finds it: a name relative to
// $XDG_RUNTIME_DIR, or a path of its own.
bool WaylandAnswers(std::string& why) {
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name;
    if (name.front() != '/') {
        if (!Set("XDG_RUNTIME_DIR")) {
            why = "the Wayland display " + name + " cannot be found: XDG_RUNTIME_DIR is not set";
            return false;
        }
        path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        why = "the Wayland display " + name + " cannot be reached: its path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Socket socket;
    if (socket.Fd() < 0 || ::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        why = "the Wayland display " + name + " cannot be reached at " + path;
        return false;
    }
    if (!AnswersSync(socket.Fd())) {
        why = "the Wayland display " + name + " does not answer";
        return false;
    }
    return true;
}

bool XDisplayAnswers(std::string& why) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached)
        why = std::string("the X display ") + std::getenv("DISPLAY") + " does not answer";
    return reached;
}

bool Installed(const std::vector<std::string>& platforms, const std::string& name) {
    return std::find(platforms.begin(), platforms.end(), name) != platforms.end();
}

// Whether a platform named in QT_QPA_PLATFORM is installed: the value lists names to try in
// turn, separated by ";", each with its options after ":".
bool ChosenPlatformInstalled(const std::vector<std::string>& platforms, std::string& why) {
    const std::string value = std::getenv("QT_QPA_PLATFORM");
    const QStringList choices = QString::fromLocal8Bit(value.c_str()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& choice : choices)
        if (Installed(platforms, choice.section(QLatin1Char(':'), 0, 0).trimmed().toLower().toStdString()))
            return true;
    why = "no platform named in QT_QPA_PLATFORM (" + value + ") is installed";
    return false;
}

}  // namespace

std::vector<std::string> InstalledPlatforms() {
    QStringList folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders << own;
    for (const QString& path : QCoreApplication::libraryPaths())
        folders << path + QStringLiteral("/platforms");
    std::vector<std::string> platforms;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // The plugin's description is read from the file; nothing is loaded.
            const QJsonObject data = QPluginLoader(dir.filePath(file)).metaData();
            if (!data.value(QStringLiteral("IID"))
                     .toString()
                     .startsWith(QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                continue;
            const QJsonArray keys = data.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue& key : keys) {
                const std::string name = key.toString().toLower().toStdString();
                if (!name.empty() && !Installed(platforms, name))
                    platforms.push_back(name);
            }
        }
    }
    return platforms;
}

bool DisplayAvailable(std::string& why) { return DisplayAvailable(why, InstalledPlatforms()); }

bool DisplayAvailable(std::string& why, const std::vector<std::string>& platforms) {
    if (Set("QT_QPA_PLATFORM"))
        return ChosenPlatformInstalled(platforms, why);
    const bool wayland = Set("WAYLAND_DISPLAY"), x = Set("DISPLAY");
    if (!wayland && !x) {
        why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    std::string waylandWhy, xWhy;
    if (wayland && WaylandAnswers(waylandWhy)) {
        // Without its Wayland platform Qt tries X next, and ends the program when that fails.
        if (Installed(platforms, "wayland"))
            return true;
        waylandWhy = std::string("the Wayland display ") + std::getenv("WAYLAND_DISPLAY") +
                     " answers, but Qt's Wayland platform is not installed";
    }
    if (x && XDisplayAnswers(xWhy))
        return true;
    why = waylandWhy.empty() ? xWhy : xWhy.empty() ? waylandWhy : waylandWhy + "; " + xWhy;
    return false;
}

}  // namespace platform
