/*
 * Implements CellValue, whose every value owns one malloc block holding either zero-terminated
 * UTF-16 units or the 8 bytes of a double; copies and assignments allocate afresh. ToString picks
 * a path by kind. Numbers go from their "%.2f" text through rounding, digit grouping and sign
 * placement. Dates go from the OLE day count to calendar fields and through the short-date
 * pattern. CellLocale::Current reads separators, grouping and date pattern from the calling
 * thread's C locale.
 */
#include "cellvalue/cell_value.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/numbers.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// Display texts longer than these (without the terminator) are not shown.
constexpr std::size_t kNumberTextMax = 63;
constexpr std::size_t kDateTextMax = 31;

const char* LangInfo(nl_item item) {
    // uselocale(0) only queries. The global locale goes through nl_langinfo because POSIX leaves
    // nl_langinfo_l with LC_GLOBAL_LOCALE undefined.
    const locale_t current = uselocale(locale_t(0));
    return current == LC_GLOBAL_LOCALE ? nl_langinfo(item) : nl_langinfo_l(item, current);
}

// Rounds a digit string half up at `keep` digits after the first `integerDigits` digits; a carry
// out of the first digit grows the integer part by one digit.
void RoundDigits(std::string& integer, std::string& fraction, std::size_t keep) {
    // Callers pass keep < fraction.size(), so fraction[keep] is the first dropped digit. Example:
    // integer "9", fraction "99", keep 1 carries "99" to "100", giving integer "10" and fraction
    // "0".
    const bool up = fraction[keep] >= '5';
    fraction.resize(keep);
    if (!up)
        return;
    std::string all = integer + fraction;
    std::size_t i = all.size();
    while (i > 0) {
        --i;
        if (all[i] != '9') {
            ++all[i];
            break;
        }
        all[i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
    }
    integer = all.substr(0, all.size() - keep);
    fraction = all.substr(all.size() - keep);
}

std::wstring GroupDigits(const std::string& digits, const CellLocale& locale) {
    std::wstring out;
    std::size_t end = digits.size();
    std::size_t group = 0;
    std::vector<std::wstring> parts;
    int size = locale.grouping.empty() ? 0 : locale.grouping[0];
    while (end > 0) {
        // A size of 0 or below, or one covering what is left, takes the remaining digits as one
        // group.
        if (size <= 0 || static_cast<std::size_t>(size) >= end) {
            parts.push_back(platform::Utf8ToWide(digits.substr(0, end)));
            break;
        }
        parts.push_back(platform::Utf8ToWide(digits.substr(end - size, size)));
        end -= size;
        // Past the last listed size, the current size repeats: "1234567" gives 1,234,567 with {3},
        // 12,34,567 with {3,2}, and 1234,567 with {3,0}.
        if (group + 1 < locale.grouping.size())
            size = locale.grouping[++group];
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty())
            out += locale.groupSeparator;
        out += *it;
    }
    return out;
}

// The "%.2f" text of the number, re-formatted by the locale; empty when it is no finite number.
std::wstring FormatNumber(double value, const CellLocale& locale) {
    std::string text = platform::FormatFixed2A(value);
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    }
    const std::size_t point = text.find('.');
    if (point == std::string::npos || text.find_first_not_of("0123456789.") != std::string::npos)
        return {};
    std::string integer = text.substr(0, point);
    std::string fraction = text.substr(point + 1);
    // A negative fraction digit count is treated as 0, which leaves no fraction and no decimal
    // separator.
    const std::size_t digits = static_cast<std::size_t>(locale.fractionDigits < 0 ? 0 : locale.fractionDigits);
    // Rounding works half up on the decimal text: with one fraction digit, 1.25 shows as 1.3. More
    // than two digits are padded with zeros, so four give "1.2500".
    if (digits < fraction.size())
        RoundDigits(integer, fraction, digits);
    else
        fraction.append(digits - fraction.size(), '0');
    // A value that rounds to all zeros loses its sign: -0.001 gives "-0.00" and is shown as
    // "0.00".
    if ((integer + fraction).find_first_not_of('0') == std::string::npos)
        negative = false;

    std::wstring number = GroupDigits(integer, locale);
    if (!fraction.empty())
        number += locale.decimalSeparator + platform::Utf8ToWide(fraction);
    if (negative) {
        switch (locale.negativeOrder) {
        case 0: number = L"(" + number + L")"; break;
        case 2: number = L"- " + number; break;
        case 3: number += L"-"; break;
        case 4: number += L" -"; break;
        default: number = L"-" + number; break;
        }
    }
    // A number too long for 63 characters, such as 1e70 with its 71 integer digits, shows as
    // empty.
    return number.size() > kNumberTextMax ? std::wstring() : number;
}

std::wstring TwoDigits(int value, bool pad, wchar_t padding = L'0') {
    std::wstring text = std::to_wstring(value);
    // Only one-digit values are padded: 7 gives "07" (or " 7" with a blank), and 12 stays "12".
    if (pad && text.size() < 2)
        text.insert(text.begin(), padding);
    return text;
}

std::wstring FormatDate(double ole, const CellLocale& locale) {
    platform::CalendarTime time{};
    if (!platform::CalendarFromOleDate(ole, time))
        return {};
    std::wstring out;
    const std::wstring& pattern = locale.shortDate;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        std::size_t j = i + 1;
        const bool pad = pattern[j] != L'-';
        // After "%-", the next character is the conversion. A "%-" that ends the pattern falls to
        // the default and is copied as "%-".
        if (!pad && j + 1 < pattern.size())
            ++j;
        switch (pattern[j]) {
        case L'd': out += TwoDigits(time.day, pad); break;
        case L'e': out += TwoDigits(time.day, pad, L' '); break;
        case L'm': out += TwoDigits(time.month, pad); break;
        case L'Y': out += std::to_wstring(time.year); break;
        // %y always pads, with or without '-': a year ending in 05 shows as "05".
        case L'y': out += TwoDigits(time.year % 100, true); break;
        case L'%': out += L'%'; break;
        // Unknown conversions are copied with their '%' and any '-', so "%q" stays "%q".
        default: out += pattern.substr(i, j - i + 1); break;
        }
        i = j;
    }
    return out.size() > kDateTextMax ? std::wstring() : out;
}

char16_t Fold(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit; }

}  // namespace

CellLocale CellLocale::Current() {
    CellLocale locale;
    locale.decimalSeparator = platform::Utf8ToWide(LangInfo(RADIXCHAR));
    locale.groupSeparator = platform::Utf8ToWide(LangInfo(THOUSEP));
    locale.grouping.clear();
    // Without a group separator, the grouping stays empty and numbers are not grouped.
    if (!locale.groupSeparator.empty()) {
        for (const char* g = LangInfo(GROUPING); *g; ++g) {
            // CHAR_MAX means no further grouping and is stored as 0, so GroupDigits takes the rest
            // as one group. Reaching the string's end instead means the last size repeats, which
            // GroupDigits does by keeping it.
            if (*g == CHAR_MAX) {
                locale.grouping.push_back(0);
                break;
            }
            locale.grouping.push_back(*g);
        }
    }
    locale.shortDate = platform::Utf8ToWide(LangInfo(D_FMT));
    return locale;
}

CellValue::CellValue(const wchar_t* text) {
    std::u16string units = platform::WideToUtf16(text ? text : L"");
    // The length counts the terminator: L"ab" takes 3 units, which is 6 bytes, and Units reads 6 /
    // 2 - 1 = 2 back.
    Assign(CELL_TEXT, units.c_str(), static_cast<std::int32_t>((units.size() + 1) * sizeof(char16_t)));
}

CellValue::CellValue(double number) { Assign(CELL_DOUBLE, &number, sizeof number); }

CellValue::CellValue(CellDate date) { Assign(CELL_DATE, &date.ole, sizeof date.ole); }

CellValue::CellValue(const CellValue& other) { Assign(other.kind_, other.bytes_, other.length_); }

CellValue& CellValue::operator=(const CellValue& other) {
    if (this != &other) {
        // If Assign then throws bad_alloc, the value keeps the other's kind with no block and
        // length 0, which reads as empty text or 0.
        std::free(bytes_);
        bytes_ = nullptr;
        length_ = 0;
        Assign(other.kind_, other.bytes_, other.length_);
    }
    return *this;
}

CellValue::~CellValue() { std::free(bytes_); }

void CellValue::Assign(CellValueKind kind, const void* bytes, std::int32_t length) {
    kind_ = kind;
    // At least one byte is allocated, so a successful Assign always leaves a block of its own,
    // even for length 0.
    bytes_ = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    if (!bytes_)
        throw std::bad_alloc();
    if (length > 0)
        std::memcpy(bytes_, bytes, length);
    length_ = length;
}

std::u16string CellValue::Units() const {
    if (kind_ != CELL_TEXT || length_ < 2)
        return {};
    std::u16string units(static_cast<std::size_t>(length_) / 2 - 1, u'\0');
    std::memcpy(units.data(), bytes_, units.size() * sizeof(char16_t));
    return units;
}

double CellValue::Number() const {
    double value = 0.0;
    if (length_ == sizeof value)
        std::memcpy(&value, bytes_, sizeof value);
    return value;
}

// The locale is read again on each call, so a change of the thread's locale applies to the next
// call.
std::wstring CellValue::ToString() const { return ToString(CellLocale::Current()); }

std::wstring CellValue::ToString(const CellLocale& locale) const {
    switch (kind_) {
    case CELL_DOUBLE: return FormatNumber(Number(), locale);
    case CELL_DATE: return FormatDate(Number(), locale);
    default: return AsString();
    }
}

std::wstring CellValue::AsString() const { return platform::Utf16ToWide(Units()); }

bool CellValue::operator<(const CellValue& other) const {
    const std::u16string a = Units();
    const std::u16string b = other.Units();
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]);
        const char16_t y = Fold(b[i]);
        // Because capitals fold to lower case, "_" (0x5F) sorts before both "A" and "a" (0x61
        // after folding). "Ab" < "abc" because the shorter equal prefix is smaller.
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}
