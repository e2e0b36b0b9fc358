/*
 * Reads and writes the settings of numbered hotkey rows in the settings registry key. Each field
 * has its own value, named by a stem plus the row number counted from one, and the key code is
 * stored as two 16-bit halves.
 */
#include "app/hotkey_settings.h"

#include <cstdint>

#include "app/settings.h"
#include "platform/qt/registry.h"

namespace {

// Row 0 maps to names ending in 1, so row 0's active flag is HotkeyActive1.
std::wstring HotkeyValueName(const wchar_t* stem, int row) { return stem + std::to_wstring(row + 1); }

}  // namespace

quillmere::ledgerWeave::TMR_HOTKEY GetHotkey(int row) {
    quillmere::ledgerWeave::TMR_HOTKEY hotkey;
    std::uint32_t number = 0;
    // A missing or unreadable value leaves the field as the default-constructed TMR_HOTKEY holds
    // it; any nonzero stored number means active.
    if (platform::ReadRegistryDword(kSettingsKey, HotkeyValueName(L"HotkeyActive", row), number) == platform::kRegistryOk &&
        number != 0)
        hotkey.Active = true;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (platform::ReadRegistryDword(kSettingsKey, HotkeyValueName(L"HotkeyKeyLW", row), number) == platform::kRegistryOk)
        low = number & 0xFFFFu;
    if (platform::ReadRegistryDword(kSettingsKey, HotkeyValueName(L"HotkeyKeyHW", row), number) == platform::kRegistryOk)
        high = number & 0xFFFFu;
    // A missing half counts as zero; with HW 0x0002 and LW 0x0041 the key is 2 * 65536 + 65 =
    // 131137.
    hotkey.Key = high * 65536u + low;
    platform::ReadRegistryString(kSettingsKey, HotkeyValueName(L"HotkeyShortcut", row), hotkey.Shortcut);
    platform::ReadRegistryString(kSettingsKey, HotkeyValueName(L"HotkeyProjectId", row), hotkey.ProjectId);
    platform::ReadRegistryString(kSettingsKey, HotkeyValueName(L"HotkeyTaskId", row), hotkey.TaskId);
    return hotkey;
}

void SetHotkey(int row, const quillmere::ledgerWeave::TMR_HOTKEY& hotkey) {
    platform::WriteRegistryDword(kSettingsKey, HotkeyValueName(L"HotkeyActive", row), hotkey.Active ? 1 : 0);
    platform::WriteRegistryDword(kSettingsKey, HotkeyValueName(L"HotkeyKeyLW", row), hotkey.Key & 0xFFFFu);
    platform::WriteRegistryDword(kSettingsKey, HotkeyValueName(L"HotkeyKeyHW", row), hotkey.Key >> 16);
    platform::WriteRegistryString(kSettingsKey, HotkeyValueName(L"HotkeyShortcut", row), hotkey.Shortcut);
    platform::WriteRegistryString(kSettingsKey, HotkeyValueName(L"HotkeyProjectId", row), hotkey.ProjectId);
    platform::WriteRegistryString(kSettingsKey, HotkeyValueName(L"HotkeyTaskId", row), hotkey.TaskId);
}
