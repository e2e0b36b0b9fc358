#pragma once
// A desktop of its own for one test: a private X server (Xvfb on a display it picks itself, so
// tests running side by side never share one), optionally a tray host (trayer) and a private
// D-Bus session bus. Every process is started here and stopped by its own pid when the object
// goes away, also when the test fails.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktoptest {

// A child process with its standard output on a pipe.
class Child {
public:
    // Starts `argv` with the current environment plus `env` (name -> value; an empty value unsets).
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int Pid() const { return pid_; }
    // The next line of standard output (without the newline); none when the time ran out or the
    // output ended first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads lines until one equals or starts with `prefix`; that line, or none.
    std::optional<std::string> WaitForLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit code once it ended within the time (a signal gives 128 + its number); none if not.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Signal(int signal);
    // SIGTERM, a short wait, then SIGKILL.
    void Stop();

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

struct Options {
    bool trayHost = false;
    bool sessionBus = false;
    // A real window manager (openbox): title bars, placement, focus and window activation.
    bool windowManager = false;
    // An input method as GNOME desktops run one (ibus-daemon, with a home folder of its own; needs
    // the session bus): the programs started with Environment() send every key through it.
    bool inputMethod = false;
};

class DesktopSession {
public:
    explicit DesktopSession(Options options = {});
    ~DesktopSession();

    // ":N"; empty when the X server did not start.
    const std::string& Display() const { return display_; }
    // The private bus address; empty without one.
    const std::string& BusAddress() const { return busAddress_; }
    // Why the desktop is not usable; empty when it is.
    const std::string& Failure() const { return failure_; }
    // The environment a program on this desktop needs (DISPLAY, the bus, Qt on xcb).
    std::map<std::string, std::string> Environment() const;
    // Runs a command on this desktop and waits for it; its exit code.
    int Run(const std::vector<std::string>& argv);
    // Saves the whole screen as PNG.
    bool Screenshot(const std::string& path);
    // Whether a tray host holds the system tray selection.
    bool TrayHostPresent() const;
    // Whether a window manager has said that it runs (_NET_SUPPORTING_WM_CHECK on the root window).
    bool WindowManagerPresent() const;
    // How many programs are connected to the input method's bus (-1 without one).
    int InputMethodClients();
    // Ends the X server with `signal`, as the end of a desktop session does (the other processes
    // stay until Restart or the end of the object).
    void EndXServer(int signal);
    // Stops every process and starts a new desktop with the same options (a new display).
    void Restart();

private:
    // Starts `argv` on this desktop until `present` holds, again when it ended before (a loaded
    // machine can take its time, and a helper can end early): at most 4 starts within `patience`.
    // The number of starts.
    int StartUntil(std::unique_ptr<Child>& child, const std::vector<std::string>& argv,
                   std::chrono::seconds patience, const std::function<bool()>& present);

    void Start();
    void Stop();
    void StartInputMethod();
    // The unique names on the input method's bus, the asking connection's own among them; none
    // when the bus does not answer.
    std::optional<int> InputMethodNames();

    Options options_;
    std::unique_ptr<Child> x_;
    std::unique_ptr<Child> windowManager_;
    std::unique_ptr<Child> tray_;
    std::unique_ptr<Child> bus_;
    std::unique_ptr<Child> inputMethod_;
    std::string inputMethodHome_;
    std::string inputMethodAddressFile_;
    std::string inputMethodAddress_;
    std::string display_;
    std::string busAddress_;
    std::string failure_;
};

// The folder for screenshots in the build tree ("<build>/screenshots"), made when missing.
std::string ScreenshotFolder();

}  // namespace desktoptest
