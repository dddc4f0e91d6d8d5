/*
 * Tells a PostgreSQL URI from a file path by its prefix alone and sends each store operation to
 * the matching engine's function. Nothing is kept between calls, so each one tests the location
 * again. Masking works on the text alone and opens nothing; it rebuilds a URI piece by piece,
 * copying what it does not mask.
 */
#include "store/DatabaseLocation.h"

#include "store/Schema.h"
#include "store/postgres/PostgresDatabase.h"
#include "store/postgres/PostgresSchema.h"
#include "store/sqlite/SqliteDatabase.h"

namespace store {
namespace {

constexpr std::string_view kMask = "***";

// Masks the value of each `password=` parameter of the query `query`.
std::string maskedQuery(std::string_view query) {
  std::string result;
  std::size_t at = 0;
  // With <=, an empty last parameter still gets its turn, so "a=1&" keeps its final '&'; the step
  // past the end then stops the loop.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    std::string_view parameter = query.substr(at, end - at);
    if (!result.empty()) result += '&';
    if (parameter.starts_with("password=")) {
      result.append("password=").append(kMask);
    } else {
      result += parameter;
    }
    at = end + 1;
  }
  return result;
}

}  // namespace

bool isPostgresUri(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string maskedLocation(std::string_view location) {
  if (!isPostgresUri(location)) return std::string(location);
  const std::size_t authorityStart = location.find("://") + 3;
  std::size_t authorityEnd = location.find_first_of("/?", authorityStart);
  if (authorityEnd == std::string_view::npos) authorityEnd = location.size();
  std::string_view authority = location.substr(authorityStart, authorityEnd - authorityStart);
  std::string result(location.substr(0, authorityStart));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view user = authority.substr(0, at);
    if (const std::size_t colon = user.find(':'); colon != std::string_view::npos) {
      result.append(user.substr(0, colon + 1)).append(kMask).append(authority.substr(at));
    } else {
      result += authority;
    }
  } else {
    result += authority;
  }
  std::string_view rest = location.substr(authorityEnd);
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    result.append(rest.substr(0, question + 1)).append(maskedQuery(rest.substr(question + 1)));
  } else {
    result += rest;
  }
  return result;
}

std::unique_ptr<Database> openStore(const std::filesystem::path& location) {
  // The test needs the path's text as it was given, since a normalized path would have its "//"
  // collapsed and no longer match the prefix.
  if (isPostgresUri(location.native())) return openPostgres(location.native());
  return openSqlite(location);
}

void createStoreSchema(const std::filesystem::path& location) {
  if (isPostgresUri(location.native())) return createPostgresSchema(location.native());
  createSchema(location);
}

void upgradeStoreSchema(const std::filesystem::path& location, EntryKeys entryKeys) {
  if (isPostgresUri(location.native())) return upgradePostgresSchema(location.native(), entryKeys);
  upgradeSchema(location, entryKeys);
}

std::int64_t mendStoreEntryKeys(const std::filesystem::path& location, std::stop_token stop) {
  if (isPostgresUri(location.native())) return mendPostgresEntryKeys(location.native(), stop);
  return mendEntryKeys(location, stop);
}

}  // namespace store
