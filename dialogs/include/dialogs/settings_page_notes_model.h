#pragma once
// The Notes settings page without its widgets: the notes template and its check.
//
// A variable is a name between "[[" and "]]"; the names the timer expands are START_DATE,
// START_TIME, END_DATE, END_TIME and NOTES, compared case-sensitively. The scan looks for the next
// "[[" one character after the previous one (not after its "]]"), so "[[[NOTES]]" holds the two
// names "[NOTES" and "NOTES". All names are collected before any is judged: a missing "]]"
// anywhere is reported first. A "]]" without "[[" is plain text.

#include <optional>
#include <string>

#include "dialogs/settings_page_refusal.h"

// The reason the template is refused ("Missing closing tag ']]'", "Unknown variable '<name>'",
// "[[NOTES]] variable not found."), or none when it is accepted.
std::optional<std::wstring> CheckNotesTemplate(const std::wstring& notesTemplate);

// The stored template; "[[NOTES]]" when it is empty.
std::wstring LoadNotesTemplate();

// Checks the template and stores it exactly as typed.
PageSaveResult SaveNotesTemplate(const std::wstring& notesTemplate);
