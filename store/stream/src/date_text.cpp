/*
 * Turns date texts into OLE dates. ParseDateText reads three numbers joined by separators. It
 * places them as year-month-day when the first has four digits, and otherwise in the order the
 * calling locale's short-date pattern gives. It then reads an optional time and lets the platform
 * check the calendar. IsIsoDay narrows this to the exact ten-character day form.
 */
#include "date_text.h"

#include <cwctype>
#include <vector>

#include "cellvalue/cell_value.h"
#include "platform/oledate.h"

namespace quillmere::ledgerWeave::Freshbooks::detail {
namespace {

bool IsSeparator(wchar_t c) { return c == L'.' || c == L'/' || c == L'-' || c == L' '; }

// Reads up to `maxDigits` digits at pos; false when there are none.
bool ReadNumber(const std::wstring& text, std::size_t& pos, std::size_t maxDigits, int& value, std::size_t& digits) {
    value = 0;
    digits = 0;
    // The digit limit can stop a read in the middle of a run: with maxDigits 4, "20245" yields
    // 2024 and leaves the 5, which then fails the caller's separator check.
    while (pos < text.size() && std::iswdigit(text[pos]) && digits < maxDigits) {
        value = value * 10 + (text[pos] - L'0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// The order of day ('d'), month ('m') and year ('y') in the short date pattern.
std::wstring FieldOrder(const std::wstring& pattern) {
    std::wstring order;
    // Scans strftime-style conversions and skips a "-" flag, so "%-m/%-d/%Y" gives "mdy" and
    // "%d.%m.%Y" gives "dmy"; a field that repeats keeps its first place.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != L'%')
            continue;
        wchar_t c = pattern[i + 1];
        if (c == L'-' && i + 2 < pattern.size())
            c = pattern[i + 2];
        if ((c == L'd' || c == L'e') && order.find(L'd') == std::wstring::npos)
            order += L'd';
        else if (c == L'm' && order.find(L'm') == std::wstring::npos)
            order += L'm';
        else if ((c == L'Y' || c == L'y') && order.find(L'y') == std::wstring::npos)
            order += L'y';
    }
    // A pattern that lacks any of the three fields falls back to month, day, year.
    return order.size() == 3 ? order : std::wstring(L"mdy");
}

// An optional time of day after the date: " hh:mm[:ss]" or "Thh:mm[:ss]", then the end.
bool ReadTime(const std::wstring& text, std::size_t pos, platform::CalendarTime& time) {
    while (pos < text.size() && text[pos] == L' ')
        ++pos;
    if (pos == text.size())
        return true;
    if (text[pos] == L'T')
        ++pos;
    std::size_t digits = 0;
    // The hour may have one or two digits, but minutes and seconds need exactly two: "9:05" passes
    // and "9:5" fails.
    if (!ReadNumber(text, pos, 2, time.hour, digits) || pos >= text.size() || text[pos] != L':')
        return false;
    ++pos;
    if (!ReadNumber(text, pos, 2, time.minute, digits) || digits != 2)
        return false;
    if (pos < text.size() && text[pos] == L':') {
        ++pos;
        if (!ReadNumber(text, pos, 2, time.second, digits) || digits != 2)
            return false;
    }
    while (pos < text.size() && text[pos] == L' ')
        ++pos;
    // Anything left over, even one stray letter, rejects the whole date.
    return pos == text.size();
}

}  // namespace

bool ParseDateText(const std::wstring& text, double& oleDate) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == L' ')
        ++pos;
    int numbers[3] = {};
    std::size_t digits[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || !IsSeparator(text[pos]))
                return false;
            ++pos;
        }
        if (!ReadNumber(text, pos, 4, numbers[i], digits[i]))
            return false;
    }
    platform::CalendarTime time{};
    // A four-digit first number overrides the locale, so "2024/01/05" is also read as
    // year-month-day.
    if (digits[0] == 4) {
        time.year = numbers[0];
        time.month = numbers[1];
        time.day = numbers[2];
        if (digits[1] > 2 || digits[2] > 2)
            return false;
    } else {
        const std::wstring order = FieldOrder(CellLocale::Current().shortDate);
        for (int i = 0; i < 3; ++i) {
            switch (order[i]) {
            case L'd': time.day = numbers[i]; break;
            case L'm': time.month = numbers[i]; break;
            default:
                time.year = numbers[i];
                if (digits[i] <= 2)
                    time.year += time.year < 30 ? 2000 : 1900;
                else if (digits[i] != 4)
                    return false;
                break;
            }
        }
    }
    // Without a time, the value-initialised time of day stays at midnight.
    if (!ReadTime(text, pos, time) || !platform::IsValidCalendarTime(time))
        return false;
    oleDate = platform::OleDateFromCalendar(time);
    return true;
}

bool IsIsoDay(const std::wstring& text) {
    if (text.size() != 10 || text[4] != L'-' || text[7] != L'-')
        return false;
    // The shape check alone would let "2024-13-40" through; the ParseDateText call below adds the
    // calendar check.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!std::iswdigit(text[i]))
            return false;
    }
    double ole = 0.0;
    return ParseDateText(text, ole);
}

}  // namespace quillmere::ledgerWeave::Freshbooks::detail
