/*
 * Keeps the properties clients set on entries and folders as database rows, and turns those rows
 * back into names, values and languages. storedValue and propertyOf are each other's inverse: the
 * first joins language and value into one column, the second splits them, so a change to one needs
 * the same change in the other. Reads of many resources go through one shared step that groups and
 * sorts the rows; the writes each run in a transaction.
 */
#include "DeadProperties.h"

#include "store/DavStatements.h"
#include "store/Transaction.h"

#include <algorithm>

namespace dav {
namespace {

constexpr char kLangEnd = '\x1F';

// With "en" and "<a/>" the result is "en", U+001F, "<a/>"; without a language no separator is
// written, and its absence is what propertyOf goes by.
std::string storedValue(std::string_view value, std::string_view lang) {
  if (lang.empty()) return std::string(value);
  std::string stored(lang);
  stored += kLangEnd;
  stored += value;
  return stored;
}

DeadProperty propertyOf(const store::Value& space, const store::Value& local,
                        const store::Value& stored) {
  DeadProperty property{
      .name = {space.asText(), local.asText()}, .value = stored.asText(), .lang = {}};
  // The first separator ends the language. It must be copied out before the erase, which drops it
  // and the separator from the value.
  const auto end = property.value.find(kLangEnd);
  if (end != std::string::npos) {
    property.lang = property.value.substr(0, end);
    property.value.erase(0, end + 1);
  }
  return property;
}

}  // namespace

std::vector<DeadProperty> DeadProperties::of(ResourceKey resource) {
  const auto rows =
      database_.query(store::sql::kDavProperties, {resource.entryId, resource.folderId});
  std::vector<DeadProperty> properties;
  properties.reserve(rows.rows.size());
  for (const auto& row : rows.rows)
    properties.push_back(propertyOf(row.at(0), row.at(1), row.at(2)));
  return properties;
}

// Owner comes before category here but after it in ofShared; both are string views, so a swapped
// call still compiles.
PropertiesByResource DeadProperties::inPlace(std::string_view owner, std::string_view category,
                                             std::int64_t folderId) {
  return grouped(database_.query(store::sql::kDavPropertiesInPlace, {owner, category, folderId}));
}

PropertiesByResource DeadProperties::ofShared(std::string_view category, std::string_view owner) {
  return grouped(database_.query(store::sql::kDavPropertiesOfShared, {category, owner}));
}

// Expects the entry key, folder key, namespace, local name and stored value in columns 0 to 4, so
// both queries that feed it must select them in that order.
PropertiesByResource DeadProperties::grouped(const store::Rows& rows) {
  PropertiesByResource byResource;
  for (const auto& row : rows.rows) {
    byResource[{row.at(0).asInt(), row.at(1).asInt()}].push_back(
        propertyOf(row.at(2), row.at(3), row.at(4)));
  }
  // Sorted here, so the result does not depend on the order in which the queries give their rows.
  for (auto& [resource, properties] : byResource) {
    std::sort(properties.begin(), properties.end(),
              [](const DeadProperty& a, const DeadProperty& b) { return a.name < b.name; });
  }
  return byResource;
}

void DeadProperties::apply(ResourceKey resource, std::span<const PropertyUpdate> updates,
                           const std::function<void()>& alongside) {
  store::Transaction transaction(database_);
  // Order matters when a name comes twice: a Set followed by a removal of the same name leaves no
  // property, the reverse leaves the new value.
  for (const auto& update : updates) {
    if (update.action == PropertyUpdate::Action::Set) {
      database_.execute(store::sql::kSetDavProperty,
                        {resource.entryId, resource.folderId, update.name.space, update.name.local,
                         storedValue(update.value, update.lang)});
    } else {
      database_.execute(store::sql::kRemoveDavProperty, {resource.entryId, resource.folderId,
                                                         update.name.space, update.name.local});
    }
  }
  // The test is needed because calling an empty std::function throws.
  if (alongside) alongside();
  transaction.commit();
}

void DeadProperties::copy(ResourceKey from, ResourceKey to) {
  store::Transaction transaction(database_);
  // Removed first, so that properties only `to` had do not outlive the copy. `from` and `to` must
  // therefore be different resources.
  database_.execute(store::sql::kRemoveDavProperties, {to.entryId, to.folderId});
  database_.execute(store::sql::kCopyDavProperties,
                    {from.entryId, from.folderId, to.entryId, to.folderId});
  transaction.commit();
}

}  // namespace dav
