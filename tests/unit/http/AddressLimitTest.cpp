/*
 * Checks that AddressLimit gives out no more than the set number of slots per address. A place
 * stays taken for as long as the Slot that owns it lives, so the tests keep their slots in a
 * vector or a variable while they ask for more. An empty optional from take means refusal.
 */
#include "http/AddressLimit.h"

#include <gtest/gtest.h>

#include <vector>

namespace http {
namespace {

namespace ip = boost::asio::ip;

TEST(AddressLimit, CountsEachAddressOnItsOwnAndIPv4AlikeInTheMappedForm) {
  AddressLimit limit(2);
  std::vector<AddressLimit::Slot> held;
  for (const char* address : {"127.0.0.1", "::ffff:127.0.0.1", "::1", "::1"}) {
    auto slot = limit.take(ip::make_address(address));
    ASSERT_TRUE(slot) << address;
    held.push_back(std::move(*slot));
  }
  for (const char* address : {"127.0.0.1", "::ffff:127.0.0.1", "::1"}) {
    EXPECT_FALSE(limit.take(ip::make_address(address))) << address << " holds both places";
  }
  EXPECT_TRUE(limit.take(ip::make_address("10.0.0.1"))) << "another address is not held back";
}

TEST(AddressLimit, AReleasedSlotGivesItsPlaceBackOnce) {
  AddressLimit limit(1);
  const auto address = ip::make_address("192.0.2.7");
  auto slot = limit.take(address);
  ASSERT_TRUE(slot);
  AddressLimit::Slot moved = std::move(*slot);
  slot.reset();  // the moved-from slot holds nothing to give back
  EXPECT_FALSE(limit.take(address));
  moved = {};
  auto again = limit.take(address);
  EXPECT_TRUE(again);
  // Had the place been given back twice, this second take would succeed.
  EXPECT_FALSE(limit.take(address));
}

TEST(AddressLimit, ZeroSetsNoLimit) {
  AddressLimit limit(0);
  std::vector<AddressLimit::Slot> held;
  for (int i = 0; i < 1000; ++i) {
    auto slot = limit.take(ip::make_address("127.0.0.1"));
    ASSERT_TRUE(slot);
    held.push_back(std::move(*slot));
  }
}

}  // namespace
}  // namespace http
