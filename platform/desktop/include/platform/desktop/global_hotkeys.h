#pragma once
// System-wide hotkeys. A key word names a shortcut as the stored hotkey rows do: the modifier
// flags (Alt 1, Ctrl 2, Shift 4) in the low 16 bits and a Windows virtual-key code in the high
// 16 bits. On X11 a shortcut is grabbed on the root window, once for each state of NumLock and
// CapsLock, so it works whatever those locks show. Where the display server has no global grabs
// (Wayland), nothing is registered.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace platform {

enum class HotkeyResult {
    Registered,
    Refused,      // the display server refused the grab (another program holds the shortcut)
    Unavailable,  // no global hotkeys on this display server, or a key with no X11 key
};

class GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the display server offers global hotkeys at all.
    virtual bool Available() const = 0;
    // Registers the shortcut of `keyWord` under `id`; an id registered before is replaced. A
    // shortcut already registered under another id is refused.
    virtual HotkeyResult Register(int id, std::uint32_t keyWord) = 0;
    virtual void Unregister(int id) = 0;

signals:
    // A registered shortcut was pressed; the key word as registered.
    void Pressed(std::uint32_t keyWord);
};

// The X11 keysym of a Windows virtual-key code; 0 when there is none.
std::uint32_t KeysymOfVirtualKey(unsigned virtualKey);

// The hotkeys of the running Qt application's display: X11 grabs when Qt runs on xcb, else
// hotkeys that are never available.
std::unique_ptr<GlobalHotkeys> MakeGlobalHotkeys(QObject* parent = nullptr);

}  // namespace platform
