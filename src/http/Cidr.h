// A block of IP addresses written as "address/prefix length" ("10.0.0.0/8", "fd00::/8"), or one
// address alone (a /32 or /128).
#pragma once

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string_view>

namespace http {

class Cidr {
 public:
  // Nothing when `text` is not an IPv4 or IPv6 address with an optional prefix length that
  // fits it. Bits past the prefix may be set ("10.1.2.3/8" is 10.0.0.0/8).
  static std::optional<Cidr> parse(std::string_view text);

  // An IPv4 address counts as itself whether it comes plain or IPv4-mapped ("::ffff:10.0.0.1"),
  // whichever of the two forms the block was written in.
  bool contains(const boost::asio::ip::address& address) const;

 private:
  Cidr(boost::asio::ip::address network, unsigned prefix) : network_(network), prefix_(prefix) {}

  boost::asio::ip::address network_;  // plain IPv4 for a block of IPv4 addresses
  unsigned prefix_;
};

}  // namespace http
