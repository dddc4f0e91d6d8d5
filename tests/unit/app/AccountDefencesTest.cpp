// How the sign-in defences count one address: the sign-ins of a whole office behind one address
// wait for their hashes side by side, while its failures hold its next attempts back.
#include "app/AccountDefences.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

using std::chrono::milliseconds;

constexpr const char* kOffice = "192.0.2.1";

ServerConfig oneHashThread() {
  ServerConfig config;
  config.hashThreads = 1;
  return config;
}

TEST(AccountDefencesTest, SignInsUnderWayFromOneAddressDoNotHoldEachOtherBack) {
  AccountDefences defences(oneHashThread());
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(defences.signInStarts("staff" + std::to_string(i), kOffice, false, now),
              milliseconds(0))
        << "sign-in " << i << ", the others still checking their passwords";
  }
}

TEST(AccountDefencesTest, FailuresFromOneAddressHoldItsNextSignInsBack) {
  AccountDefences defences(oneHashThread());
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(defences.signInStarts("name" + std::to_string(i), kOffice, false, now),
              milliseconds(0));
    defences.signInFailed(kOffice, now);
  }
  EXPECT_EQ(defences.signInStarts("anyone", kOffice, false, now), milliseconds(1000));
  EXPECT_EQ(defences.signInStarts("anyone", "192.0.2.2", false, now), milliseconds(0))
      << "another address";
}

}  // namespace
}  // namespace app
