/*
 * Parses address blocks and tests membership by comparing leading bits. contains reduces an
 * IPv4-mapped candidate to plain IPv4, and parse does the same to a block that lies wholly in the
 * mapped range, so both sides meet in one form.
 */
#include "Cidr.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <string>

namespace http {
namespace {

namespace ip = boost::asio::ip;

constexpr unsigned kMappedPrefix = 96;  // the bits of "::ffff:" before an IPv4-mapped address

ip::address plain(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

// Whether the first `prefix` bits of the two (equally long) byte strings are equal.
template <std::size_t N>
bool samePrefix(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b,
                unsigned prefix) {
  const std::size_t whole = prefix / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    if (a[i] != b[i]) return false;
  }
  const unsigned rest = prefix % 8;
  // Also keeps a[whole] in range: a /32 has whole == 4, one past the last IPv4 byte.
  if (rest == 0) return true;
  // For a /20, whole is 2 and rest is 4, so the mask is 0xF0 and only the upper half of the third
  // byte is compared.
  const auto mask = static_cast<unsigned char>(0xFFU << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

}  // namespace

std::optional<Cidr> Cidr::parse(std::string_view text) {
  const auto slash = text.find('/');
  boost::system::error_code ec;
  const ip::address address = ip::make_address(std::string(text.substr(0, slash)), ec);
  if (ec) return std::nullopt;
  const unsigned bits = address.is_v4() ? 32 : 128;
  unsigned prefix = bits;
  if (slash != std::string_view::npos) {
    const std::string_view length = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), prefix);
    if (length.empty() || error != std::errc() || end != length.data() + length.size() ||
        prefix > bits) {
      return std::nullopt;
    }
  }
  if (address.is_v6() && address.to_v6().is_v4_mapped() && prefix >= kMappedPrefix) {
    return Cidr(plain(address), prefix - kMappedPrefix);
  }
  return Cidr(address, prefix);
}

bool Cidr::contains(const ip::address& address) const {
  const ip::address candidate = plain(address);
  // The families must match before the conversions below: to_v4 throws on an IPv6 address, and
  // to_v6 on an IPv4 one.
  if (candidate.is_v4() != network_.is_v4()) return false;
  if (candidate.is_v4()) {
    return samePrefix(candidate.to_v4().to_bytes(), network_.to_v4().to_bytes(), prefix_);
  }
  return samePrefix(candidate.to_v6().to_bytes(), network_.to_v6().to_bytes(), prefix_);
}

}  // namespace http
