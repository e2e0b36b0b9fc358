// Global hotkeys on a real X server: key presses sent with xdotool reach the program that
// grabbed them, also with NumLock on; a shortcut another client holds is refused; without X11
// nothing is registered.
#include <gtest/gtest.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "desktop_session.h"

namespace {

using desktoptest::Child;
using desktoptest::DesktopSession;

const std::string kHotkeyProbe = std::string(HG_TEST_BIN_DIR) + "/hg_hotkey_probe";

// Key words as the settings store them: modifiers (Alt 1, Ctrl 2, Shift 4) low, virtual key high.
constexpr unsigned KeyWord(unsigned virtualKey, unsigned modifiers) { return virtualKey << 16 | modifiers; }

// Holds a shortcut on the root window from a client of its own, as another program would.
class OtherClientGrab {
public:
    OtherClientGrab(const std::string& display, xcb_keysym_t sym, uint16_t modifiers) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        held_ = codes && !xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root, modifiers, codes[0],
                                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClientGrab() { xcb_disconnect(connection_); }
    bool Held() const { return held_; }

private:
    xcb_connection_t* connection_;
    bool held_ = false;
};

TEST(GlobalHotkeysTest, PressesReachTheGrabbingProgramAndAHeldShortcutIsRefused) {
    DesktopSession desktop;
    ASSERT_EQ(desktop.Failure(), "");
    OtherClientGrab other(desktop.Display(), XK_j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.Held());

    struct Row {
        int id;
        unsigned keyWord;
        const char* result;  // 0 registered, 1 refused, 2 no such key
    };
    const Row rows[] = {
        {1, KeyWord('K', 3), "0"},   // Ctrl+Alt+K
        {2, KeyWord('7', 6), "0"},   // Ctrl+Shift+7
        {3, KeyWord(0x74, 1), "0"},  // Alt+F5
        {4, KeyWord('J', 3), "1"},   // Ctrl+Alt+J, held by the other client
        {5, KeyWord(0xFF, 3), "2"},  // a virtual key with no X11 key
        {6, KeyWord('K', 3), "1"},   // Ctrl+Alt+K again under another id
    };
    std::vector<std::string> argv{kHotkeyProbe};
    for (const Row& row : rows) {
        char arg[32];
        std::snprintf(arg, sizeof arg, "%d:%x", row.id, row.keyWord);
        argv.push_back(arg);
    }
    Child probe(argv, desktop.Environment());
    ASSERT_EQ(probe.ReadLine(), "PLATFORM xcb 1");
    for (const Row& row : rows)
        EXPECT_EQ(probe.ReadLine(), "REGISTERED " + std::to_string(row.id) + " " + row.result);
    ASSERT_EQ(probe.ReadLine(), "READY");

    struct Press {
        const char* keys;
        const char* expected;
    };
    const Press presses[] = {
        {"ctrl+alt+k", "PRESSED 4b0003"},
        {"ctrl+shift+7", "PRESSED 370006"},
        {"alt+F5", "PRESSED 740001"},
    };
    for (const Press& press : presses) {
        ASSERT_EQ(desktop.Run({"xdotool", "key", press.keys}), 0);
        EXPECT_EQ(probe.ReadLine(), press.expected) << press.keys;
    }
    // The same shortcut with NumLock and then CapsLock on.
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        ASSERT_EQ(desktop.Run({"xdotool", "key", lock}), 0);
        ASSERT_EQ(desktop.Run({"xdotool", "key", "ctrl+alt+k"}), 0);
        EXPECT_EQ(probe.ReadLine(), "PRESSED 4b0003") << "with " << lock;
    }
    // A key without the registered modifiers is not a hotkey.
    ASSERT_EQ(desktop.Run({"xdotool", "key", "alt+k", "ctrl+alt+k"}), 0);
    EXPECT_EQ(probe.ReadLine(), "PRESSED 4b0003");
    EXPECT_EQ(probe.ReadLine(std::chrono::milliseconds(300)), std::nullopt);
}

TEST(GlobalHotkeysTest, WithoutX11NothingIsRegistered) {
    Child probe({kHotkeyProbe, "1:4b0003"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(probe.ReadLine(), "PLATFORM offscreen 0");
    EXPECT_EQ(probe.ReadLine(), "REGISTERED 1 2");
}

}  // namespace
