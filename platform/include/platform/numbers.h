#pragma once
// Number texts that never follow the process locale: a point as decimal separator, no grouping.

#include <string>
#include <string_view>

namespace platform {

// printf "%ld".
std::wstring FormatLong(long value);
std::string FormatLongA(long value);

// printf "%.2f" in the C locale: the nearest value with two decimals, e.g. "1234.50", "-0.25".
std::wstring FormatFixed2(double value);
std::string FormatFixed2A(double value);

// The shortest text that reads back (ParseDouble) as exactly the same double.
std::wstring FormatDouble(double value);
std::string FormatDoubleA(double value);

// Like atol: optional leading white space, optional sign, base-10 digits; the leading number
// of the text, 0 when it does not start with one. Out-of-range values clamp to LONG_MIN/LONG_MAX.
long ParseLong(std::wstring_view text);
long ParseLongA(std::string_view text);

// Like strtod in the C locale: the leading number of the text (white space, sign, decimal or
// hexadecimal digits, exponent, "inf", "nan"), 0.0 when it does not start with one.
double ParseDouble(std::wstring_view text);
double ParseDoubleA(std::string_view text);

}  // namespace platform
