/*
 * Turns key words into X11 key grabs on the root window and reports matching presses. The
 * virtual-key half of a key word goes through the range and single tables to a keysym, then to a
 * keycode of the current keymap, and its flags become X modifier bits. Each shortcut is grabbed
 * four times, once for each combination of CapsLock and the NumLock bit found at start-up. Each
 * grab is recorded under its id so that presses, duplicates and releases can be matched.
 * MakeGlobalHotkeys picks X11 grabs only on Qt's xcb platform with a connection, and otherwise an
 * object that never registers.
 */
#include "platform/desktop/global_hotkeys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include "platform/qt/held_input.h"

#include <cstdlib>

namespace platform {
namespace {

// The modifier flags in the low 16 bits of a key word.
constexpr std::uint32_t kAlt = 1, kCtrl = 2, kShift = 4;

struct KeyRange {
    unsigned firstKey, lastKey;
    std::uint32_t firstSym;
};

// Runs of virtual keys whose keysyms follow one another.
constexpr KeyRange kRanges[] = {
    {0x30, 0x39, XK_0},       // digits
    {0x41, 0x5A, XK_a},       // letters (the unshifted keysym names the key)
    {0x60, 0x69, XK_KP_0},    // keypad digits
    {0x70, 0x87, XK_F1},      // F1 to F24
    {0x25, 0x28, XK_Left},    // left, up, right, down
};

struct KeyPair {
    unsigned key;
    std::uint32_t sym;
};

// Virtual keys whose keysyms are not in one run; they are looked up only after kRanges misses.
constexpr KeyPair kSingles[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},       {0x0D, XK_Return},     {0x13, XK_Pause},
    {0x1B, XK_Escape},    {0x20, XK_space},     {0x21, XK_Prior},      {0x22, XK_Next},
    {0x23, XK_End},       {0x24, XK_Home},      {0x2C, XK_Print},      {0x2D, XK_Insert},
    {0x2E, XK_Delete},    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},   {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock},  {0x91, XK_Scroll_Lock},
    {0xBA, XK_semicolon}, {0xBB, XK_equal},     {0xBC, XK_comma},      {0xBD, XK_minus},
    {0xBE, XK_period},    {0xBF, XK_slash},     {0xC0, XK_grave},      {0xDB, XK_bracketleft},
    {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

// Hotkeys where the display server has none.
class NoHotkeys : public GlobalHotkeys {
public:
    using GlobalHotkeys::GlobalHotkeys;
    bool Available() const override { return false; }
    HotkeyResult Register(int, std::uint32_t) override { return HotkeyResult::Unavailable; }
    void Unregister(int) override {}
};

class X11Hotkeys : public GlobalHotkeys, public QAbstractNativeEventFilter {
public:
    X11Hotkeys(xcb_connection_t* connection, QObject* parent) : GlobalHotkeys(parent), connection_(connection) {
        // Grabs go on the first screen's root window, so they catch the key whichever window has
        // focus.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
        // The NumLock bit is looked up in the server's modifier map. When NumLock has no keycode
        // or sits on no modifier, Mod2 is assumed.
        numLock_ = ModifierOf(XK_Num_Lock);
        if (numLock_ == 0)
            numLock_ = XCB_MOD_MASK_2;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // Unregister erases the entry, so the loop keeps taking the first remaining id until every
    // grab is released, before the symbol table is freed.
    ~X11Hotkeys() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        while (!grabs_.empty())
            Unregister(grabs_.begin()->first);
        if (symbols_)
            xcb_key_symbols_free(symbols_);
    }

    bool Available() const override { return true; }

    HotkeyResult Register(int id, std::uint32_t keyWord) override {
        // The id's old grab is dropped first, so an id whose new shortcut fails holds no grab
        // afterwards.
        Unregister(id);
        // Key word 0x00430002 is Ctrl with virtual key 0x43, which the letters run maps to XK_a +
        // 2, that is XK_c.
        const std::uint32_t sym = KeysymOfVirtualKey(keyWord >> 16);
        xcb_keycode_t* codes = sym ? xcb_key_symbols_get_keycode(symbols_, sym) : nullptr;
        if (!codes)
            return HotkeyResult::Unavailable;
        // Only the first keycode that carries the keysym is grabbed.
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        if (code == XCB_NO_SYMBOL)
            return HotkeyResult::Unavailable;
        const std::uint16_t modifiers = ModifiersOf(keyWord);
        // The server lets one client grab a key twice; a shortcut held under another id is
        // refused here as the server refuses one that another program holds.
        for (const auto& [otherId, other] : grabs_)
            if (other.code == code && other.modifiers == modifiers)
                return HotkeyResult::Refused;
        // All four grab requests are sent before any is checked. A single error marks the shortcut
        // refused, and Ungrab then releases every variant, including those the server accepted.
        bool refused = false;
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t locks : LockVariants())
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers | locks, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                refused = true;
                std::free(error);
            }
        }
        if (refused) {
            Ungrab(code, modifiers);
            return HotkeyResult::Refused;
        }
        // The grab is recorded only once every variant has been grabbed.
        grabs_[id] = Grab{code, modifiers, keyWord};
        return HotkeyResult::Registered;
    }

    void Unregister(int id) override {
        const auto found = grabs_.find(id);
        if (found == grabs_.end())
            return;
        // Copied before the erase, which invalidates the iterator.
        const Grab grab = found->second;
        grabs_.erase(found);
        // Another id may hold the same shortcut; leave its grab in place.
        for (const auto& [otherId, other] : grabs_)
            if (other.code == grab.code && other.modifiers == grab.modifiers)
                return;
        Ungrab(grab.code, grab.modifiers);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The high bit only marks an event sent by another client; masking it lets such presses
        // match too.
        const std::uint8_t type = event->response_type & 0x7F;
        // A keymap change refreshes the symbol table, so later Register calls find the new
        // keycodes.
        if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return false;
        }
        if (type != XCB_KEY_PRESS)
            return false;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Only Shift, Control and Alt are compared, because ModifiersOf puts only those in a grab;
        // the lock bits added by each variant are ignored. Ctrl+C pressed with NumLock on carries
        // Control|Mod2 and matches a grab stored as Control.
        const std::uint16_t state = press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        for (const auto& [id, grab] : grabs_) {
            if (grab.code == press->detail && grab.modifiers == state) {
                // Pressed while a wait on FreshBooks holds the user's input: dropped, as every
                // other key is then (it was pressed with the state before the answer in view), and
                // also while a question that opened during the wait is open, which a hotkey's
                // command would act behind.
                if (!InputHeld())
                    emit Pressed(grab.keyWord);
                // The key is consumed even when it is dropped, so Qt never delivers the grabbed
                // key to a window.
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        xcb_keycode_t code;
        std::uint16_t modifiers;
        std::uint32_t keyWord;
    };

    // Alt becomes Mod1. A key word with no flags grabs the bare key.
    static std::uint16_t ModifiersOf(std::uint32_t keyWord) {
        std::uint16_t modifiers = 0;
        if (keyWord & kAlt)
            modifiers |= XCB_MOD_MASK_1;
        if (keyWord & kCtrl)
            modifiers |= XCB_MOD_MASK_CONTROL;
        if (keyWord & kShift)
            modifiers |= XCB_MOD_MASK_SHIFT;
        return modifiers;
    }

    // The four lock states each shortcut is grabbed and released under: none, CapsLock, NumLock,
    // and both.
    std::vector<std::uint16_t> LockVariants() const {
        return {0, XCB_MOD_MASK_LOCK, numLock_, static_cast<std::uint16_t>(numLock_ | XCB_MOD_MASK_LOCK)};
    }

    void Ungrab(xcb_keycode_t code, std::uint16_t modifiers) {
        for (std::uint16_t locks : LockVariants())
            xcb_ungrab_key(connection_, code, root_, modifiers | locks);
        xcb_flush(connection_);
    }

    // The modifier bit that carries the key of `sym` (NumLock's bit differs between keymaps).
    std::uint16_t ModifierOf(std::uint32_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
        if (!codes)
            return 0;
        std::uint16_t result = 0;
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (reply) {
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            // The map holds 8 rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier
            // keycodes each. The first row holding any keycode of sym gives bit 1 << row, so
            // NumLock on row 4 gives 16, Mod2.
            for (int modifier = 0; modifier < 8 && result == 0; ++modifier)
                for (int k = 0; k < perModifier; ++k)
                    for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
                        if (map[modifier * perModifier + k] == *c)
                            result = static_cast<std::uint16_t>(1u << modifier);
            std::free(reply);
        }
        std::free(codes);
        return result;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint16_t numLock_ = 0;
    std::map<int, Grab> grabs_;
};

}  // namespace

// Ranges are tried before singles, and a key in a range maps to its offset from the first keysym,
// so 0x72 gives XK_F1 + 2. Any other key gives 0, which Register reports as Unavailable.
std::uint32_t KeysymOfVirtualKey(unsigned virtualKey) {
    for (const KeyRange& range : kRanges)
        if (virtualKey >= range.firstKey && virtualKey <= range.lastKey)
            return range.firstSym + (virtualKey - range.firstKey);
    for (const KeyPair& pair : kSingles)
        if (pair.key == virtualKey)
            return pair.sym;
    return 0;
}

std::unique_ptr<GlobalHotkeys> MakeGlobalHotkeys(QObject* parent) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Anything but Qt's xcb platform with a native X11 connection, including the case with no
    // QGuiApplication, gets NoHotkeys.
    if (app && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            if (xcb_connection_t* connection = x11->connection())
                return std::make_unique<X11Hotkeys>(connection, parent);
    }
    return std::make_unique<NoHotkeys>(parent);
}

}  // namespace platform
