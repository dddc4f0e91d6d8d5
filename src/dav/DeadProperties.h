// The dead properties of the tree's resources (tbDavProperty): what PROPPATCH sets and PROPFIND
// answers besides the live properties. A resource is an entry or a folder, named by its key; the
// properties go with it when it is deleted (the schema's rule) and stay with it when it moves,
// since a move keeps the key.
//
// A value is kept as contentFragment gave it. The xml:lang in scope at the property element
// (RFC 4918 4.3 asks that it be kept) goes into the same column: a value with a language is
// stored as the language, the character U+001F and the fragment; a value without one is the
// fragment alone, as it reads in the sqlite3 shell. U+001F can stand in neither part, since XML
// 1.0 allows that character nowhere, not even as a reference.
//
// Every call runs on the connection it was given and throws store::StoreError when the store
// fails.
#pragma once

#include "RequestBodies.h"
#include "XmlName.h"
#include "store/Database.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

// An entry's key or a folder's key: exactly one of them is not 0.
struct ResourceKey {
  std::int64_t entryId = 0;
  std::int64_t folderId = 0;

  static ResourceKey entry(std::int64_t id) { return {id, 0}; }
  static ResourceKey folder(std::int64_t id) { return {0, id}; }
  auto operator<=>(const ResourceKey&) const = default;
};

struct DeadProperty {
  XmlName name;
  std::string value;  // contentFragment's text
  std::string lang;   // the xml:lang in scope at the property element; empty when none

  bool operator==(const DeadProperty&) const = default;
};

// Several resources' properties, each list by name (namespace first); a resource without
// properties has no element.
using PropertiesByResource = std::map<ResourceKey, std::vector<DeadProperty>>;

class DeadProperties {
 public:
  explicit DeadProperties(store::Database& database) : database_(database) {}

  // The properties of one resource, by name; none when it has none or is not there.
  std::vector<DeadProperty> of(ResourceKey resource);

  // In one query, the properties of every entry and folder that lies directly in one place of an
  // owner's category (`folderId` 0: the category itself): what PROPFIND Depth 1 of a folder
  // shows. Owner and category compare without regard to letter case.
  PropertiesByResource inPlace(std::string_view owner, std::string_view category,
                               std::int64_t folderId);
  // In one query, the properties of the shared entries of a category whose owner is `owner`
  // (letter case aside), in any folder: the shared view's flat list of one owner.
  PropertiesByResource ofShared(std::string_view category, std::string_view owner);

  // Applies a PROPPATCH's updates in their order, in one transaction: all of them or, when the
  // store refuses one (the resource is not there), none. Removing a property the resource lacks
  // is no error. Setting one that is there replaces its value and language. `alongside`, when
  // given, runs last in the same transaction, on the same connection: a live property the same
  // PROPPATCH changes; what it throws undoes the updates too, and goes on to the caller.
  void apply(ResourceKey resource, std::span<const PropertyUpdate> updates,
             const std::function<void()>& alongside = {});

  // Makes the properties of `to` those of `from` (COPY), in one transaction: `to` loses those it
  // had. Refused with StoreError when `from` has properties and `to` is not there (then nothing
  // changes).
  void copy(ResourceKey from, ResourceKey to);

 private:
  PropertiesByResource grouped(const store::Rows& rows);

  store::Database& database_;
};

}  // namespace dav
