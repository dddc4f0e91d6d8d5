// The one error type of the store; its text is the database engine's message or says what the
// store refused.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace store {

class StoreError : public std::runtime_error {
 public:
  // The refusals a caller may answer in its own words; everything else is Other.
  enum class Kind {
    Other,
    // A unique index or key already holds the value (a concurrent insert of the same name).
    Duplicate,
    // A CHECK constraint refused the row; constraint() names it.
    Check,
  };

  explicit StoreError(const std::string& message, Kind kind = Kind::Other,
                      std::string constraint = {})
      : std::runtime_error(message), kind_(kind), constraint_(std::move(constraint)) {}

  Kind kind() const { return kind_; }
  // The name of the constraint that refused the row, as the schema declares it; empty when the
  // engine named none.
  const std::string& constraint() const { return constraint_; }

 private:
  Kind kind_;
  std::string constraint_;
};

}  // namespace store
