/*
 * Moves text between the program's wide strings and the UTF-8 XML exchanged with the service. It
 * sets node text, writes requests with carriage returns kept as references, joins a node's text
 * children, and picks the parser encoding from an answer's declaration, which EncodingName and
 * Lower read for DeclaredEncoding.
 */
#include "xml_text.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/text.h"

namespace tallyport {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value of encoding="..." in a leading XML declaration; empty when there is none.
std::string EncodingName(std::string_view answer) {
    // A UTF-8 byte-order mark is skipped so a declaration after it is still found.
    if (answer.substr(0, 3) == "\xEF\xBB\xBF")
        answer.remove_prefix(3);
    if (answer.substr(0, 5) != "<?xml")
        return {};
    const auto end = answer.find("?>");
    // Without "?>", end is npos and the declaration runs to the end of the answer.
    const std::string_view declaration = answer.substr(0, end);
    auto pos = declaration.find("encoding");
    if (pos == std::string_view::npos)
        return {};
    pos = declaration.find_first_of("\"'", pos);
    if (pos == std::string_view::npos)
        return {};
    // The closing quote must match the opening one, so encoding='UTF-8' gives "utf-8".
    const auto close = declaration.find(declaration[pos], pos + 1);
    if (close == std::string_view::npos)
        return {};
    return Lower(declaration.substr(pos + 1, close - pos - 1));
}

}  // namespace

void SetText(pugi::xml_node node, const std::wstring& text) {
    node.text() = platform::WideToUtf8(platform::XmlCarriable(text)).c_str();
}

std::string RequestText(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    const std::string raw = out.str();
    std::string text;
    text.reserve(raw.size());
    // Each CR grows into five characters, so the reserve fits only text without one.
    for (char c : raw) {
        if (c == '\r')
            text += "&#13;";
        else
            text += c;
    }
    return text;
}

std::string NodeText(const pugi::xml_node& node) {
    std::string text;
    // Comments and child elements are skipped, so <a>x<!--c-->y</a> gives "xy".
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

std::wstring NodeWideText(const pugi::xml_node& node) {
    return platform::Utf8ToWide(NodeText(node));
}

pugi::xml_encoding DeclaredEncoding(std::string_view answer) {
    const std::string name = EncodingName(answer);
    // With no declared name, pugixml detects the encoding; ASCII is read as UTF-8, of which it is
    // a subset.
    if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return name.empty() ? pugi::encoding_auto : pugi::encoding_utf8;
    if (name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1")
        return pugi::encoding_latin1;
    // UTF-16 and UTF-32 names are left to detection from the answer's first bytes.
    if (name.rfind("utf-16", 0) == 0 || name.rfind("utf-32", 0) == 0)
        return pugi::encoding_auto;
    // The name is cut to 40 bytes so a long value cannot swell the message.
    throw std::wstring(L"FreshBooks sent an answer in an encoding that the connection cannot read (") +
        platform::Utf8ToWide(name.substr(0, 40)) + L").";
}

}  // namespace tallyport
