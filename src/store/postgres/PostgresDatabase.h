// The PostgreSQL connection, through libpq.
#pragma once

#include <memory>
#include <string>

#include "store/Database.h"

namespace store {

// Returns an unopened connection to the PostgreSQL database that the libpq connection URI `uri`
// names; its schema is made by createPostgresSchema (store/PostgresSchema.h). Statements are
// translated as store/PostgresStatement.h says and sent with their values as text parameters,
// so PostgreSQL gives each the type of its place. A statement whose outermost query has a LIMIT
// is prepared once per connection (at most 64 at a time), so the server parses it
// once and may keep one plan for it; any other is planned for its values each time. Integer,
// numeric and floating columns read as numbers, booleans as booleans, the rest as text; result
// columns are named as the statement (or the schema) spells them. A statement that finds the
// connection lost closes it, so the next one connects again. Messages never show the URI's
// password.
std::unique_ptr<Database> openPostgres(std::string uri);

}  // namespace store
