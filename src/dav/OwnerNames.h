// The names of the owners' folders under 公共资源/<category>/.
//
// An account's name may be any text (an older installation kept no rule), so a name is written
// as a path segment by escaping: each byte that a segment may not hold (a control character,
// '/', '\', a byte of what is not UTF-8) and every '%' becomes "%XX" (upper-case hex), "." and
// ".." become "%2E" and "%2E%2E", and the empty name "%". Every other name is itself. The
// escape is undone exactly, so every owner is reachable, and no two owners share a segment.
// (The segment is then percent-encoded once more in an href, as every segment is: "a/b" shows
// as "a%2Fb" and travels as "a%252Fb".)
//
// Owners whose names differ only in letter case are one owner, as everywhere in the catalogue
// (rule 1 of catalogue/Catalogue.h: "Ann"'s entries are listed among "ann"'s own): one folder,
// named as catalogue::sharedOwners names it, holding the shared entries of every spelling, and
// found by any spelling, as the other names of the tree are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dav {

// The segment that names `owner`'s folder.
std::string ownerSegment(std::string_view owner);

// The owner a segment names: the escape undone; nothing for a segment that no owner's name
// gives (a malformed or needless escape), so each owner has one segment only.
std::optional<std::string> ownerOfSegment(std::string_view segment);

}  // namespace dav
