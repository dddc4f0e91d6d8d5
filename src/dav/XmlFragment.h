// Keeping a piece of a request's XML (a dead property's value, a lock's owner) as text that can
// be stored and written back into another document with the same meaning.
#pragma once

#include "XmlReader.h"

#include <string>

namespace dav {

// The content of `element` (its text and child elements, not its own tag) as XML text that stands
// by itself: each top-level child element declares every namespace in scope at it, with the
// prefixes the body used, so names and prefixed values in text (QNames in content) keep their
// meaning; deeper elements keep the declarations written on them. Attributes (xml:lang among
// them) stay as written; text and attribute values are escaped as XmlText says. Written back
// inside an element where no default namespace is declared, the fragment reads back as the same
// content.
std::string contentFragment(const XmlElement& element);

}  // namespace dav
