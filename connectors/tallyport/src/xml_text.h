#pragma once
// Text in and out of the XML documents that the connector exchanges with the service.

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tallyport {

// Sets the node's text to `text`, made carriable (platform::XmlCarriable) and in UTF-8.
void SetText(pugi::xml_node node, const std::wstring& text);

// The document as a request carries it. A carriage return in a text is written as the reference
// "&#13;": a parser reads a literal CR LF, or a lone CR, as one line feed, so notes with Windows
// line breaks would otherwise be stored otherwise than sent. (Attributes have every control
// character written as a reference already.)
std::string RequestText(const pugi::xml_document& document);

// A field's value: all of the element's own text, joined across comments and CDATA sections,
// blanks included. Needs a document parsed with pugi::parse_ws_pcdata to see blank values.
std::string NodeText(const pugi::xml_node& node);
std::wstring NodeWideText(const pugi::xml_node& node);

// The encoding that an answer declares in its XML declaration: UTF-8 when it declares none or
// UTF-8/US-ASCII, Latin-1 for ISO-8859-1, and a byte-order-mark check for UTF-16 and UTF-32.
// Throws std::wstring for an encoding the connector cannot read.
pugi::xml_encoding DeclaredEncoding(std::string_view answer);

}  // namespace tallyport
