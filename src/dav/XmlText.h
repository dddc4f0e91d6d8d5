// Escaping text into XML 1.0, so whatever a name or a stored value holds, the document stays
// well-formed and reads back as the same characters.
#pragma once

#include <string>
#include <string_view>

namespace dav {

// Appends `text` as character data: '&', '<', '>' and CR as references (a parser would turn a
// bare CR into LF). Bytes that are not well-formed UTF-8, and the characters XML 1.0 forbids
// even as references (C0 controls other than tab, LF and CR; U+FFFE and U+FFFF), become U+FFFD.
void appendEscapedText(std::string& out, std::string_view text);

// Appends `text` as an attribute value in double quotes: as appendEscapedText, and '"', tab and
// LF as references too, which a parser would otherwise normalise to spaces.
void appendEscapedAttribute(std::string& out, std::string_view text);

}  // namespace dav
