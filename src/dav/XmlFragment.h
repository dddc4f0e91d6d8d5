// Keeping a piece of a request's XML (a dead property's value, a lock's owner) as text that can
// be stored and written back into another document with the same meaning.
#pragma once

#include "XmlReader.h"

#include <cstddef>
#include <limits>
#include <string>

namespace dav {

// The content of `element` (its text and child elements, not its own tag) as XML text that stands
// by itself: each top-level child element declares every namespace in scope at it, with the
// prefixes the body used, so names and prefixed values in text (QNames in content) keep their
// meaning; deeper elements keep the declarations written on them. Attributes (xml:lang among
// them) stay as written; text and attribute values are escaped as XmlText says. Written back
// inside an element where no default namespace is declared, the fragment reads back as the same
// content.
//
// Each top-level child repeats the declarations in scope, so a small body can ask for a long
// fragment: past `maxBytes` this throws RequestError (413) instead, having held no more than
// that.
std::string contentFragment(const XmlElement& element,
                            std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace dav
