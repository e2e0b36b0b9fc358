#pragma once
// The five hotkey rows of the settings: row r (0 to 4) is stored in the values "HotkeyActive",
// "HotkeyKeyLW", "HotkeyKeyHW", "HotkeyShortcut", "HotkeyProjectId" and "HotkeyTaskId" followed
// by the number r + 1.

#include "ledgerweave/hotkey.h"

quillmere::ledgerWeave::TMR_HOTKEY GetHotkey(int row);
void SetHotkey(int row, const quillmere::ledgerWeave::TMR_HOTKEY& hotkey);
