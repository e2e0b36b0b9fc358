/*
 * Starts, reads from and stops the processes of a private test desktop. Child runs one program
 * through posix_spawnp with its standard output on a pipe, splits that output into lines for
 * ReadLine and WaitForLine, and reaps it in Wait, which Stop and the destructor use to end it with
 * SIGTERM and then SIGKILL. DesktopSession::Start brings up Xvfb first and takes the display from
 * its first output line, then, as the options ask, a session bus, ibus-daemon, openbox and trayer,
 * in that order; the first step that fails sets failure_ and ends Start. Whether openbox and
 * trayer are ready is asked of the X server over a fresh xcb connection, and Stop ends everything
 * in reverse order.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace desktoptest {
namespace {

using Clock = std::chrono::steady_clock;

// Builds the child's environment as "NAME=value" strings: every entry of the current environment,
// then each entry of `env` replacing one or, when its value is empty, removing it. The std::map
// keeps names unique and sorted. Example: with PATH inherited and env {{"DISPLAY", ":5"},
// {"WAYLAND_DISPLAY", ""}}, the result holds PATH, DISPLAY=:5 and no WAYLAND_DISPLAY at all.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        // Inherited entries without an '=' are dropped.
        if (equals != std::string::npos)
            all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : env) {
        if (value.empty())
            all.erase(name);
        else
            all[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : all)
        result.push_back(name + "=" + value);
    return result;
}

}  // namespace

// If pipe2 fails, the constructor returns with pid_ and out_ still -1, so ReadLine and Wait both
// give none. Both pipe ends are close-on-exec; dup2 onto descriptor 1 makes a copy without that
// flag, so only standard output reaches the new program.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> envText = MergedEnvironment(env);
    std::vector<char*> envp;
    for (const std::string& entry : envText)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0]. When the spawn fails pid_ stays -1, but out_ is
    // still kept; with no writer left after the close below, a read sees end of output at once.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
}

Child::~Child() {
    Stop();
    if (out_ >= 0)
        ::close(out_);
}

// Serves complete lines from buffer_ first, and only when none is buffered polls the pipe for the
// time left and appends what read returns. Bytes after the last newline wait in buffer_ for the
// next call. End of output (read gives 0) or an error gives none, even with a partial line
// buffered.
std::optional<std::string> Child::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || out_ < 0)
            return std::nullopt;
        pollfd fd{out_, POLLIN, 0};
        // A poll timeout or interruption goes back to the top, where the recomputed time left ends
        // the call once it reaches zero.
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(out_, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

// Lines that do not start with `prefix` are read and discarded. rfind(prefix, 0) == 0 is a
// starts-with test, so an empty prefix matches the first line.
std::optional<std::string> Child::WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto line = ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line)
            return std::nullopt;
        if (line->rfind(prefix, 0) == 0)
            return line;
    }
    return std::nullopt;
}

// Polls waitpid with WNOHANG every 20 ms rather than blocking, so the timeout holds; a zero
// timeout makes exactly one check. The result is kept in status_, since a reaped pid cannot be
// waited for again. Example: exit(3) gives 3, and death by SIGTERM (15) gives 143.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0)
        return status_;
    const auto deadline = Clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // done < 0, as for a pid that is not a child of this process, also gives none.
        if (done < 0 || Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Child::Signal(int signal) {
    // A reaped child is not signalled, as its pid may by then belong to another process.
    if (pid_ > 0 && !status_)
        ::kill(pid_, signal);
}

// Up to 3 s for SIGTERM to work, then SIGKILL and up to 5 s more.
void Child::Stop() {
    if (pid_ <= 0 || status_)
        return;
    Signal(SIGTERM);
    if (!Wait(std::chrono::seconds(3))) {
        Signal(SIGKILL);
        Wait(std::chrono::seconds(5));
    }
}

// Every 200 ms, starts a new child when there is none or the current one has ended, until
// `present` holds or `patience` runs out. With starts already 4 the loop breaks, so a fifth start
// never happens. If `present` holds at the first check nothing is started and 0 is returned. The
// child gets DISPLAY on top of the inherited environment.
int DesktopSession::StartUntil(std::unique_ptr<Child>& child, const std::vector<std::string>& argv,
                               std::chrono::seconds patience, const std::function<bool()>& present) {
    const auto deadline = Clock::now() + patience;
    int starts = 0;
    while (!present() && Clock::now() < deadline) {
        if (!child || child->Wait(std::chrono::milliseconds(0))) {
            if (starts == 4)
                break;
            ++starts;
            // Assigning destroys the old Child; it has already ended, so its Stop returns at once.
            child = std::make_unique<Child>(argv, std::map<std::string, std::string>{{"DISPLAY", display_}});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return starts;
}

DesktopSession::DesktopSession(Options options) : options_(options) { Start(); }

DesktopSession::~DesktopSession() { Stop(); }

void DesktopSession::Restart() {
    Stop();
    Start();
}

void DesktopSession::EndXServer(int signal) {
    if (x_)
        x_->Signal(signal);
}

// The clears keep a Restart from carrying the previous desktop's display, bus or failure.
void DesktopSession::Start() {
    failure_.clear();
    display_.clear();
    busAddress_.clear();
    const Options& options = options_;
    // Xvfb picks a free display itself and tells its number on the descriptor we give it. It
    // does not reset when its last client leaves: a connection made during a reset is refused, so
    // a test whose clients come and go one after another would find the server gone for a moment.
    x_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                                          "-nolisten", "tcp", "-noreset"});
    // With -displayfd 1, Xvfb writes the display number it chose to its standard output, the pipe:
    // "3" becomes ":3".
    const auto number = x_->ReadLine(std::chrono::seconds(20));
    if (!number || number->empty()) {
        failure_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + *number;
    if (options.sessionBus) {
        bus_ = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
        const auto address = bus_->ReadLine(std::chrono::seconds(20));
        if (!address || address->empty()) {
            failure_ = "dbus-daemon did not start";
            return;
        }
        busAddress_ = *address;
    }
    if (options.inputMethod) {
        StartInputMethod();
        if (!failure_.empty())
            return;
    }
    if (options.windowManager) {
        const int starts = StartUntil(windowManager_, {"openbox", "--sm-disable"}, std::chrono::seconds(30),
                                      [this] { return WindowManagerPresent(); });
        // Asked again because StartUntil also returns when time or starts run out.
        if (!WindowManagerPresent()) {
            failure_ = "openbox did not start (started " + std::to_string(starts) + " times)";
            return;
        }
    }
    if (options.trayHost) {
        const int starts = StartUntil(tray_,
                                      {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                       "--height", "24"},
                                      std::chrono::seconds(60), [this] { return TrayHostPresent(); });
        // The tray is the last step, so its failure only sets failure_.
        if (!TrayHostPresent())
            failure_ = "trayer did not take the system tray (started " + std::to_string(starts) + " times)";
    }
}

// Needs busAddress_, which is why Start runs it after the session bus. mkdtemp replaces the XXXXXX
// in the string in place, so the writable buffer from folder.data() is passed and then holds the
// real name.
void DesktopSession::StartInputMethod() {
    if (busAddress_.empty()) {
        failure_ = "an input method needs the session bus";
        return;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "hg-ibus-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        failure_ = "no folder for the input method";
        return;
    }
    inputMethodHome_ = folder;
    const std::filesystem::path home(folder);
    // No panel, settings or emoji helpers: the daemon alone, which ends with its own pid. (Qt
    // talks to it over its bus; the XIM server that --xim adds is for other toolkits and would go
    // on by itself.)
    inputMethod_ = std::make_unique<Child>(
        std::vector<std::string>{"ibus-daemon", "--single", "--emoji-extension=disable"},
        std::map<std::string, std::string>{{"DISPLAY", display_},
                                           {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                                           {"HOME", home.string()},
                                           {"XDG_CONFIG_HOME", (home / "config").string()},
                                           {"XDG_CACHE_HOME", (home / "cache").string()}});
    // The daemon writes its bus address to a file of the display's; it is ready once its bus
    // answers there.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Ends at the deadline or as soon as the daemon has exited; the zero-timeout Wait is a
    // non-blocking check.
    while (Clock::now() < deadline && !inputMethod_->Wait(std::chrono::milliseconds(0))) {
        std::error_code error;
        // The error_code overload makes the folder's absence, until the daemon writes it, an empty
        // loop instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(home / "config" / "ibus" / "bus", error)) {
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);)
                if (line.rfind("IBUS_ADDRESS=", 0) == 0) {
                    inputMethodAddressFile_ = entry.path().string();
                    // 13 is the length of "IBUS_ADDRESS="; a later matching line or file
                    // overwrites an earlier one.
                    inputMethodAddress_ = line.substr(13);
                }
        }
        // Ready only when an address was found and a query on that bus gets a successful reply.
        if (!inputMethodAddress_.empty() && InputMethodNames())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    failure_ = "ibus-daemon did not start";
}

// Runs dbus-send ListNames on the ibus bus and counts reply lines holding `string ":`, the unique
// names, which begin with ':'. The count is discarded unless dbus-send exits with 0.
std::optional<int> DesktopSession::InputMethodNames() {
    if (inputMethodAddress_.empty())
        return std::nullopt;
    Child ask({"dbus-send", "--bus=" + inputMethodAddress_, "--print-reply", "--dest=org.freedesktop.DBus",
               "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    int names = 0;
    // ReadLine ends the loop at end of output, when dbus-send has exited, or after 10 s without a
    // line.
    while (auto line = ask.ReadLine(std::chrono::seconds(10)))
        names += line->find("string \":") != std::string::npos;
    if (ask.Wait(std::chrono::seconds(10)) != 0)
        return std::nullopt;
    return names;
}

int DesktopSession::InputMethodClients() {
    const auto names = InputMethodNames();
    // One less than the names, taking off the asking connection's own; 3 names give 2, and no
    // answer gives -1.
    return names ? *names - 1 : -1;
}

// Resets in reverse start order, each Child destructor stopping its process, so the X server ends
// after its clients. The error_code overload keeps a failed removal from throwing, also when
// called from the destructor.
void DesktopSession::Stop() {
    tray_.reset();
    windowManager_.reset();
    inputMethod_.reset();
    bus_.reset();
    x_.reset();
    if (!inputMethodHome_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(inputMethodHome_, error);
        inputMethodHome_.clear();
    }
    inputMethodAddressFile_.clear();
    inputMethodAddress_.clear();
}

// The empty WAYLAND_DISPLAY unsets it in the child through MergedEnvironment, leaving the X
// display. The input method variables are set only once StartInputMethod has found the address
// file.
std::map<std::string, std::string> DesktopSession::Environment() const {
    std::map<std::string, std::string> env{{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"},
                                           {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}};
    if (!busAddress_.empty())
        env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    if (!inputMethodAddressFile_.empty()) {
        env["QT_IM_MODULE"] = "ibus";
        env["XMODIFIERS"] = "@im=ibus";
        env["IBUS_ADDRESS_FILE"] = inputMethodAddressFile_;
    }
    // In the sanitizer build, the keyboard library under Qt's X11 platform reads a string past
    // its end through strndup, which only the strict string checks count as an error.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Inherited sanitizer options are kept and this one appended; with none set the value starts
    // with ':'.
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":strict_string_checks=0";
    return env;
}

int DesktopSession::Run(const std::vector<std::string>& argv) {
    Child child(argv, Environment());
    // A program still running after 30 s, or one that failed to start, gives -1; the Child
    // destructor then stops a running one.
    return child.Wait(std::chrono::seconds(30)).value_or(-1);
}

bool DesktopSession::Screenshot(const std::string& path) {
    // `import` runs with Environment(), so it captures this desktop's root window.
    return Run({"import", "-window", "root", path}) == 0;
}

namespace {

// Asks the desktop's X server something over a connection of its own; false when it cannot
// be reached.
template <typename Ask>
bool AskServer(const std::string& display, Ask ask) {
    // With no display, as when Xvfb did not start, the answer is false without connecting.
    if (display.empty())
        return false;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    // `ask` runs only on a working connection, but xcb_disconnect runs either way, since
    // xcb_connect returns a connection object even on error.
    const bool answer = !xcb_connection_has_error(connection) && ask(connection, screen);
    xcb_disconnect(connection);
    return answer;
}

// only_if_exists is 0, so a missing atom is created; XCB_NONE comes only when there is no reply.
// xcb allocates the reply with malloc, so it is freed with free.
xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

}  // namespace

bool DesktopSession::TrayHostPresent() const {
    return AskServer(display_, [](xcb_connection_t* connection, int screen) {
        // The tray selection is per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0".
        const xcb_atom_t atom = Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
        if (atom == XCB_NONE)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
        // A tray host announces itself by owning the selection; no owner means none yet.
        const bool present = owner && owner->owner != XCB_NONE;
        std::free(owner);
        return present;
    });
}

// Reads one WINDOW item of _NET_SUPPORTING_WM_CHECK from the first screen's root window; a 4-byte
// value means a window id is set there.
bool DesktopSession::WindowManagerPresent() const {
    return AskServer(display_, [](xcb_connection_t* connection, int) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_atom_t atom = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
        if (atom == XCB_NONE || !screen)
            return false;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool present = property && xcb_get_property_value_length(property) == 4;
        std::free(property);
        return present;
    });
}

std::string ScreenshotFolder() {
    // The folder is a sibling of the test binary folder, in its parent.
    const std::filesystem::path folder = std::filesystem::path(HG_TEST_BIN_DIR).parent_path() / "screenshots";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder.string();
}

}  // namespace desktoptest
