// The one error type of the store; its text is the database engine's message or says what the
// store refused.
#pragma once

#include <stdexcept>

namespace store {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace store
