#pragma once
// Names for the rows of parameterised tests: made from the row's own text, never from its bytes,
// so that a test keeps its name from build to build.

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

// The text with every character other than an ASCII letter or digit written as '_'; "empty"
// for an empty text.
inline std::string ParamName(std::wstring_view text) {
    if (text.empty())
        return "empty";
    std::string name;
    for (const wchar_t c : text) {
        const bool ascii = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        name += ascii ? static_cast<char>(c) : '_';
    }
    return name;
}

// The row's number before its text, for tables whose texts may repeat.
inline std::string ParamName(std::size_t index, std::wstring_view text) {
    return std::to_string(index) + "_" + ParamName(text);
}

}  // namespace testsupport
