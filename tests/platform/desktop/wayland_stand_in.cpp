#include "wayland_stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace desktoptest {

WaylandStandIn::WaylandStandIn(std::string path, Kind kind) : path_(std::move(path)), kind_(kind) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a path as long as the array or
    // longer is refused.
    if (path_.size() >= sizeof address.sun_path) {
        failure_ = "socket path too long: " + path_;
        return;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If any of these steps fails, the thread is never started, and the destructor only closes the
    // descriptors that were opened.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        failure_ = "cannot listen at " + path_ + ": " + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { Serve(); });
}

// Serve sees the stop byte on waits[0] and returns, so join cannot block on a poll that waits
// forever.
WaylandStandIn::~WaylandStandIn() {
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            ::close(fd);
    // listener_ still holds its number after the close, so this only removes the file when a
    // socket was actually created.
    if (listener_ >= 0)
        ::unlink(path_.c_str());
}

void WaylandStandIn::Serve() {
    std::vector<int> clients;
    std::vector<std::vector<unsigned char>> pending;
    for (;;) {
        // Rebuilt each round: entry 0 is the stop pipe, entry 1 the listener, and entry i+2 is
        // clients[i].
        std::vector<pollfd> waits{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (int client : clients)
            waits.push_back({client, static_cast<short>(kind_ == Kind::Answers ? POLLIN : 0), 0});
        // An interrupted poll just goes round again; any other error ends serving.
        if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
            break;
        if (waits[0].revents)
            break;
        // The connections polled this time; one taken now is polled from the next time on.
        const std::size_t polled = waits.size() - 2;
        if (waits[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
                pending.emplace_back();
                ++connections_;
            }
        }
        for (std::size_t i = 0; i < polled; ++i) {
            if (!(waits[i + 2].revents & POLLIN))
                continue;
            unsigned char buffer[256];
            // A result of 0 or less means the peer left or the read failed. The entry becomes -1
            // rather than being removed, so clients and pending stay index-aligned.
            const ssize_t got = ::recv(clients[i], buffer, sizeof buffer, 0);
            if (got <= 0) {
                // Gone: no longer polled.
                ::close(clients[i]);
                clients[i] = -1;
                continue;
            }
            std::vector<unsigned char>& in = pending[i];
            in.insert(in.end(), buffer, buffer + got);
            // wl_display.sync (object 1, opcode 0, a new callback id): the callback's "done"
            // event, then the display's "delete_id" of the callback, as a compositor sends them.
            while (in.size() >= 8) {
                // Wayland header words in native byte order: the object id, then the size in the
                // high 16 bits and the opcode in the low 16 bits.
                std::uint32_t header[2];
                std::memcpy(header, in.data(), sizeof header);
                // For example, a sync request is 12 bytes with opcode 0, so header[1] is 12<<16.
                const std::size_t size = header[1] >> 16;
                // A size under 8 could never be consumed and would loop forever; a message not
                // fully received waits for more bytes.
                if (size < 8 || in.size() < size)
                    break;
                if (header[0] == 1 && (header[1] & 0xFFFF) == 0 && size == 12) {
                    std::uint32_t callback;
                    std::memcpy(&callback, in.data() + 8, sizeof callback);
                    // "done" on the callback object (size 12, opcode 0, data 1), then delete_id on
                    // display object 1 (size 12, opcode 1) naming the callback id.
                    const std::uint32_t events[] = {callback, (12u << 16) | 0, 1, 1, (12u << 16) | 1, callback};
                    [[maybe_unused]] const ssize_t sent = ::send(clients[i], events, sizeof events, MSG_NOSIGNAL);
                }
                // Requests other than sync are consumed without any reply.
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(size));
            }
        }
    }
    // Closes the clients still open once the stop byte arrives.
    for (int client : clients)
        if (client >= 0)
            ::close(client);
}

}  // namespace desktoptest
