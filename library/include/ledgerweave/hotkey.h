#pragma once
// One hotkey row: a system-wide key combination that starts or toggles a timer window,
// optionally preset to a project and a task.

#include <cstdint>
#include <string>

namespace quillmere::ledgerWeave {

// Modifier flags of a key word's low word.
inline constexpr std::uint32_t kHotkeyAlt = 1;
inline constexpr std::uint32_t kHotkeyCtrl = 2;
inline constexpr std::uint32_t kHotkeyShift = 4;

// A plain value; a new row is inactive and registers nothing. Two rows are the same hotkey when
// their Key words are equal; Shortcut plays no part in matching.
struct TMR_HOTKEY {
    std::wstring Shortcut;   // the key combination as shown to the user
    std::uint32_t Key = 0;   // low word: modifier flags, high word: key code
    std::wstring ProjectId;  // project a timer opened by this hotkey starts with; empty for none
    std::wstring TaskId;     // task of that timer; empty for none
    bool Active = false;     // registered only when set

    std::uint32_t Modifiers() const { return Key & 0xFFFFu; }
    std::uint32_t VirtualKey() const { return Key >> 16; }
    static std::uint32_t JoinKey(std::uint32_t virtualKey, std::uint32_t modifiers) {
        return (virtualKey << 16) | (modifiers & 0xFFFFu);
    }

    bool operator==(const TMR_HOTKEY&) const = default;
};

}  // namespace quillmere::ledgerWeave
