#pragma once
// Date texts of the offline stream.

#include <string>

namespace quillmere::ledgerWeave::Freshbooks::detail {

// Reads a date: "yyyy-mm-dd" (optionally followed by a blank or "T" and "hh:mm" or "hh:mm:ss"),
// or the numeric short date of the calling thread's regional settings (day, month and year in
// the order its pattern gives, any of "./- " between them, a two-digit year meaning 1930-2029).
// False when the text is no such date.
bool ParseDateText(const std::wstring& text, double& oleDate);

// True for exactly "yyyy-mm-dd" naming a calendar day.
bool IsIsoDay(const std::wstring& text);

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
