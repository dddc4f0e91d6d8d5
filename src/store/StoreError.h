// The one error type of the store; its text is the database engine's message or says what the
// store refused.
#pragma once

#include <stdexcept>
#include <string>

namespace store {

class StoreError : public std::runtime_error {
 public:
  // The refusals a caller may answer in its own words; everything else is Other.
  enum class Kind {
    Other,
    // A unique index or key already holds the value (a concurrent insert of the same name).
    Duplicate,
  };

  explicit StoreError(const std::string& message, Kind kind = Kind::Other)
      : std::runtime_error(message), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace store
