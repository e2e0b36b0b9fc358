#pragma once
// A small typed value: a text, a number or a date, with a display text in regional settings and
// an ordering of texts for list sorting.

#include <cstdint>
#include <string>
#include <vector>

// The regional settings a display text follows.
struct CellLocale {
    std::wstring decimalSeparator = L".";
    std::wstring groupSeparator = L",";
    // Digits per group from the decimal point leftwards; the last size repeats, 0 ends the
    // grouping (the rest of the digits form one group). Empty: no grouping.
    std::vector<int> grouping = {3};
    // Fraction digits of a number text.
    int fractionDigits = 2;
    // Placement of the minus sign: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
    int negativeOrder = 1;
    // The short date as a pattern of conversions: %d day, %e day padded with a blank, %m month,
    // %Y year in full, %y two-digit year, %% a percent sign; "%-d" and "%-m" drop the leading zero.
    // Anything else is copied as it stands.
    std::wstring shortDate = L"%-m/%-d/%Y";

    // The locale of the calling thread (numbers from its numeric category, the short date from its
    // time category). Fraction digits 2 and the sign in front, which the system does not describe.
    static CellLocale Current();
};

enum CellValueKind : std::int32_t { CELL_TEXT = 0, CELL_DOUBLE = 2, CELL_DATE = 3 };

// An OLE automation date (days since 1899-12-30, the fraction being the time of day), to make a
// date value.
struct CellDate {
    double ole;
};

// The value owns its own block of bytes: the UTF-16 code units of a text with a terminating zero,
// or the 8 bytes of a double (a number or an OLE date). Copies never share a block.
class CellValue {
public:
    explicit CellValue(const wchar_t* text);
    explicit CellValue(double number);
    explicit CellValue(CellDate date);
    CellValue(const CellValue& other);
    CellValue& operator=(const CellValue& other);
    ~CellValue();

    CellValueKind Kind() const { return kind_; }
    std::int32_t Length() const { return length_; }

    // The display text under the calling thread's locale.
    std::wstring ToString() const;
    // The display text under the given locale: a text as stored; a number as its two-decimal text
    // re-formatted by the locale's number format; a date as the locale's short date (no time of
    // day). Empty when the value cannot be shown (a date outside the years 100 to 9999, a text
    // that would not fit the display buffer).
    std::wstring ToString(const CellLocale& locale) const;
    // The text of a text value; empty for the other kinds.
    std::wstring AsString() const;

    // Orders text values: A-Z fold to a-z (nothing else folds), then the UTF-16 code units compare
    // as unsigned numbers; a prefix is the smaller. Values of other kinds compare as empty texts.
    bool operator<(const CellValue& other) const;

private:
    void Assign(CellValueKind kind, const void* bytes, std::int32_t length);
    std::u16string Units() const;
    double Number() const;

    CellValueKind kind_ = CELL_TEXT;
    unsigned char* bytes_ = nullptr;
    std::int32_t length_ = 0;
};
