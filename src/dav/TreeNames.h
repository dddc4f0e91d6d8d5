// The names of the tree the WebDAV door shows below its mount:
//
//   我的文件/<category caption>/<entry>                 the signed-in account's own entries
//   公共资源/<category caption>/<owner>/<entry>          every shared entry, read only
//
// The category folders bear the captions of catalogue/Categories.h (categoryCaptioned reads one
// back). This file names the entries of one folder and finds an entry by its name; it keeps no
// state between calls and touches no store.
//
// How names compare. Two names are the same name when their Unicode case folds are equal
// (store::caseFoldedKey): the store's rule for titles (catalogue/Catalogue.h, rule 1), and what
// the file systems of Windows and macOS do, whose WebDAV clients take "Report.txt" and
// "report.txt" for one file. So a folder never shows two names that such a client would confuse,
// and a request finds an entry whatever the letter case it spells its name in. Unicode
// normalisation is not folded: a name in another normal form than its title is another name.
//
// How an entry is named (FolderNames):
//   - its title; a video-on-demand entry (isVideoOnDemand) its title followed by ".url", an
//     Internet shortcut whose body (shortcutBody) holds the play address;
//   - of the entries whose names are the same name, the oldest (smallest FID: the store assigns
//     FIDs increasing and never reuses one) keeps it, and each other is numbered: its FID in
//     brackets before its extension, "title (FID).ext", or at the end, "title (FID)". The
//     extension is the text from the last '.', when that is 2 to kMaxExtensionBytes bytes long,
//     holds no ' ', '(' or ')', and something other than dots stands before it; else there is
//     none ("...", ".profile", "a.b c");
//   - a name that cannot be a path segment (dav/DavPath.h: empty, "." or "..", longer than
//     kMaxSegmentBytes, not UTF-8, or holding '/', '\' or a control character) is numbered
//     too, with each such byte replaced by '_' and the text before the number cut short (at a
//     character's boundary) until the whole fits a segment;
//   - a numbered name is never the same name as another numbered one (the number and the
//     extension read back from it unambiguously); when an entry's plain name is the same name as
//     another entry's numbered name, the numbered one keeps it and the plain one is numbered.
// So an entry's name does not change while it lives, except that it becomes its plain title when
// the older entries of that name are gone, or is numbered when a newer entry's numbered name is
// its title. Its numbered name finds it for as long as it lives, whichever name the folder
// shows, unless the folder shows that name for another entry.
//
// Names clients make for themselves (isClientLitter). macOS Finder writes "._name" (the
// AppleDouble file of a file's extended attributes) beside every file it copies and ".DS_Store"
// into every folder it opens, and a copy fails with an error when a PUT of the "._" file is
// refused; Windows Explorer writes "Thumbs.db" and "desktop.ini"; davfs2 and rclone write none
// of them but list what is there. So the door takes these names as any client writes them and
// keeps them as entries of the folder, while the page does not show them: refusing them with 403
// would break copies from Finder, and keeping them on the page would fill it with files a person
// never made.
#pragma once

#include "catalogue/Catalogue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dav {

inline constexpr std::string_view kOwnFolder = "我的文件";
inline constexpr std::string_view kSharedFolder = "公共资源";

// The longest extension a numbered name keeps, its '.' included.
inline constexpr std::size_t kMaxExtensionBytes = 32;

// A category video entry with a play address and no stored name: shown as an Internet shortcut.
bool isVideoOnDemand(const catalogue::Entry& entry);

// The Internet shortcut of a play address: "[InternetShortcut]\r\nURL=<address>\r\n", with every
// control character of the address left out, so that no address adds a line of its own (such as
// an IconFile, which Windows Explorer fetches on its own).
std::string shortcutBody(std::string_view playUrl);
inline constexpr std::string_view kShortcutContentType = "application/internet-shortcut";

// The numbered name of `name` for the entry `fid`, as the rules above make it: always a valid
// path segment.
std::string numberedName(std::string_view name, std::int64_t fid);

// Whether a client makes files of this name for itself: ".DS_Store", "Thumbs.db" and
// "desktop.ini" (ASCII letter case aside) and every name that begins with "._".
bool isClientLitter(std::string_view name);

// The names of one folder's entries, made once for a listing. The entries must have distinct
// FIDs; the object keeps no reference to them.
class FolderNames {
 public:
  explicit FolderNames(std::span<const catalogue::Entry> entries);

  // The name that entries[index] shows as: a valid path segment, not the same name as any
  // other entry's.
  const std::string& nameOf(std::size_t index) const { return names_[index]; }

  // The index of the entry that `segment` names: the entry shown under that name (letter case
  // aside), else the entry whose numbered name it is; nothing for any other name.
  std::optional<std::size_t> find(std::string_view segment) const;

 private:
  // The entry whose numbered name `segment` (folded: `key`) is.
  std::optional<std::size_t> numberedOne(std::string_view segment, const std::string& key) const;
  // The entry whose numbered name holds the number `number`.
  std::optional<std::size_t> indexOfNumber(std::string_view number) const;

  std::vector<std::string> names_;
  std::vector<std::int64_t> ids_;
  std::vector<bool> numbered_;  // names_[i] is the numbered name
  // The plain names' keys; the map below looks into them, so they never move once made.
  std::vector<std::string> plainKeys_;
  // Case-folded plain name → the oldest entry of that name: the entry showing it unless it is
  // numbered_.
  std::unordered_map<std::string_view, std::size_t> plainHolder_;
};

}  // namespace dav
