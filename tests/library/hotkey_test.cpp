// The hotkey row.

#include <gtest/gtest.h>

#include "ledgerweave/hotkey.h"

namespace lw = quillmere::ledgerWeave;

TEST(HotkeyRow, NewRowIsEmptyAndInactive) {
    // A default row has empty texts, Key 0 and is inactive.
    const lw::TMR_HOTKEY row;
    EXPECT_EQ(row.Shortcut, L"");
    EXPECT_EQ(row.Key, 0u);
    EXPECT_EQ(row.ProjectId, L"");
    EXPECT_EQ(row.TaskId, L"");
    EXPECT_FALSE(row.Active);
}

TEST(HotkeyRow, CopiesCarryAllFiveMembers) {
    // The braced order is Shortcut, Key, ProjectId, TaskId, Active, and equality covers all five,
    // so changing TaskId alone makes the rows unequal.
    lw::TMR_HOTKEY row{L"Ctrl+Alt+F5", lw::TMR_HOTKEY::JoinKey(0x74, lw::kHotkeyCtrl | lw::kHotkeyAlt), L"P1",
                       L"T2", true};
    const lw::TMR_HOTKEY copy(row);
    lw::TMR_HOTKEY assigned;
    assigned = row;
    EXPECT_EQ(copy, row);
    EXPECT_EQ(assigned, row);
    row.TaskId = L"T3";  // copies are independent
    EXPECT_EQ(copy.TaskId, L"T2");
    EXPECT_NE(copy, row);
}

TEST(HotkeyRow, KeyWordSplitsIntoModifiersAndKeyCode) {
    struct Case {
        std::uint32_t virtualKey, modifiers, key;
    };
    for (const Case& c : {Case{0x74, 3, 0x00740003u}, Case{0x41, 4, 0x00410004u}, Case{0, 0, 0},
                          Case{0xFFFF, 7, 0xFFFF0007u}}) {
        lw::TMR_HOTKEY row;
        // JoinKey puts the virtual key in the upper 16 bits and the modifiers in the lower 16:
        // 0x74 and 3 give 0x00740003. VirtualKey and Modifiers split the word back.
        row.Key = lw::TMR_HOTKEY::JoinKey(c.virtualKey, c.modifiers);
        EXPECT_EQ(row.Key, c.key);
        EXPECT_EQ(row.VirtualKey(), c.virtualKey);
        EXPECT_EQ(row.Modifiers(), c.modifiers);
    }
}
