/*
 * Runs pairs of block and address through Cidr::parse and contains, then lists texts for which
 * parse must return nothing. An IPv4 block matches plain and mapped addresses alike, but otherwise
 * the two families do not mix, even with a prefix of zero.
 */
#include "http/Cidr.h"

#include <gtest/gtest.h>

namespace http {
namespace {

namespace ip = boost::asio::ip;

TEST(Cidr, ContainsTheAddressesOfItsBlockInEitherFormOfIPv4) {
  struct Case {
    const char* block;
    const char* address;
    bool inside;
  };
  const Case cases[] = {
      {"10.0.0.0/8", "10.255.1.2", true},
      {"10.0.0.0/8", "11.0.0.0", false},
      {"10.0.0.0/8", "::ffff:10.1.2.3", true},  // an IPv4 peer on a dual-stack socket
      {"::ffff:10.0.0.0/104", "10.9.9.9", true},
      {"::ffff:10.0.0.0/104", "11.9.9.9", false},
      {"192.168.1.0/23", "192.168.0.255", true},
      {"192.168.1.0/23", "192.168.2.0", false},
      {"172.16.0.0/12", "172.31.255.255", true},
      {"172.16.0.0/12", "172.32.0.0", false},
      {"127.0.0.1", "127.0.0.1", true},  // a bare address is a block of one
      {"127.0.0.1", "127.0.0.2", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "::1", false},
      {"::1", "::1", true},
      {"::1", "::2", false},
      {"fd00::/8", "fdff:1::1", true},
      {"fd00::/8", "fe00::1", false},
      {"2001:db8::/33", "2001:db8:7fff::1", true},
      {"2001:db8::/33", "2001:db8:8000::1", false},
      {"::/0", "2001:db8::1", true},
      {"::/0", "10.0.0.1", false},  // IPv6 blocks hold no IPv4 client
  };
  for (const Case& c : cases) {
    const auto block = Cidr::parse(c.block);
    ASSERT_TRUE(block) << c.block;
    EXPECT_EQ(block->contains(ip::make_address(c.address)), c.inside)
        << c.block << " " << c.address;
  }
}

TEST(Cidr, RefusesWhatIsNotAnAddressWithAFittingPrefix) {
  // The prefix must be digits to the end, so signs and trailing letters are refused.
  for (const char* text :
       {"", "/8", "10.0.0.0/", "10.0.0.0/33", "::/129", "10.0.0.0/8x", "10.0.0.0/-1", "10.0.0.0/+8",
        "10.0.0/8", "proxy.example", "10.0.0.0 /8", "10.0.0.0/8/8"}) {
    EXPECT_FALSE(Cidr::parse(text)) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace http
