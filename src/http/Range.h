// What a Range request header asks of a body of known size (RFC 9110, bytes unit only).
#pragma once

#include <cstdint>
#include <string_view>

namespace http {

struct RangeAnswer {
  enum class Kind {
    Whole,          // no Range, a malformed one, or several ranges: send everything (200)
    Part,           // one satisfiable range: send [first, first + length) (206)
    Unsatisfiable,  // one range that lies beyond the end (416)
  };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;

  bool operator==(const RangeAnswer&) const = default;
};

// Reads "bytes=a-b", "bytes=a-" and "bytes=-n" against a body of `size` bytes.
RangeAnswer parseRange(std::string_view header, std::uint64_t size);

}  // namespace http
