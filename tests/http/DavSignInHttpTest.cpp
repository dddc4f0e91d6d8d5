// The WebDAV door's sign-in over the wire: HTTP Basic on every request, a verified password
// taken again without a new check only while the account's stored password is the one verified,
// and wrong passwords held back and logged as the page's sign-ins are.
#include "DavClient.h"
#include "NetdiskServer.h"

#include "dav/CredentialCache.h"
#include "store/DatabaseLocation.h"
#include "store/Password.h"
#include "store/Statements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::basicCredentials;
using testing_support::DavClient;
using testing_support::davTarget;
using testing_support::HttpClient;
using testing_support::NetdiskServer;
namespace bhttp = boost::beast::http;

class DavSignInTest : public ::testing::Test {
 protected:
  DavSignInTest() { server_.fixture().addUser("ann", store::HashPassword("right")); }

  int statusAs(const std::string& name, const std::string& password) {
    return DavClient(server_.port(), name, password).propfind(davTarget({}), "0").status;
  }

  void setStoredPassword(const std::string& stored) {
    store::openStore(server_.fixture().database())
        ->execute("UPDATE tbUser SET FPSW = ? WHERE FUser = 'ann'", {stored});
  }

  NetdiskServer server_;
};

TEST_F(DavSignInTest, AsksForBasicCredentialsInUtf8) {
  HttpClient anonymous(server_.port());
  const auto reply = anonymous.request(bhttp::verb::propfind, "/dav/", {}, {{"Depth", "0"}});
  EXPECT_EQ(reply.status, 401);
  EXPECT_TRUE(reply.header("www-authenticate").starts_with("Basic realm=\""));
  EXPECT_NE(reply.header("www-authenticate").find("charset=\"UTF-8\""), std::string::npos);
  for (const std::string& bad : {std::string("Bearer abc"), std::string("Basic !!!"),
                                 basicCredentials("", "right"), basicCredentials("ann", "wrong")}) {
    EXPECT_EQ(anonymous.request(bhttp::verb::get, "/dav/", {}, {{"Authorization", bad}}).status,
              401)
        << bad;
  }
  EXPECT_EQ(statusAs("ann", "right"), 207);
  EXPECT_EQ(statusAs("ANN", "right"), 207);  // the account's name by the store's rule
}

TEST_F(DavSignInTest, AVerifiedPasswordIsCheckedAgainOnceTheStoredOneChanges) {
  DavClient ann(server_.port(), "ann", "right");
  ASSERT_EQ(ann.propfind(davTarget({}), "0").status, 207);
  const std::uint64_t checked = store::argonComputations();
  ASSERT_EQ(ann.propfind(davTarget({}), "0").status, 207);
  EXPECT_EQ(store::argonComputations(), checked) << "a second request checked the password again";

  // As `netdisk user passwd` in another process would: only the stored form changes.
  // The door reads the account's row again at most a recheck interval after it last did.
  setStoredPassword(store::HashPassword("changed"));
  std::this_thread::sleep_for(dav::CredentialCache::kRecheckInterval);
  EXPECT_EQ(ann.propfind(davTarget({}), "0").status, 401);
  EXPECT_EQ(statusAs("ann", "changed"), 207);

  store::openStore(server_.fixture().database())->execute("DELETE FROM tbUser", {});
  std::this_thread::sleep_for(dav::CredentialCache::kRecheckInterval);
  EXPECT_EQ(statusAs("ann", "changed"), 401);
}

TEST_F(DavSignInTest, AClearStoredPasswordIsHashedAtTheFirstSignIn) {
  setStoredPassword("old-clear");
  EXPECT_EQ(statusAs("ann", "old-clear"), 207);
  const auto stored = server_.fixture().column("SELECT FPSW FROM tbUser");
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_TRUE(store::isHashedForm(stored[0])) << stored[0];
  EXPECT_EQ(statusAs("ann", "old-clear"), 207);
}

// Five wrong passwords for one name from one address go unhindered; the sixth is held back a
// second before its check, as the page's sign-in dialog holds it, and each is logged as the
// page logs a failed sign-in.
TEST_F(DavSignInTest, WrongPasswordsAreHeldBackAndLogged) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(statusAs("ann", "guess" + std::to_string(i)), 401);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(statusAs("ann", "guess5"), 401);
  const auto held = std::chrono::steady_clock::now() - start;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GE(held, 900ms);
  std::size_t failures = 0;
  for (std::size_t at = log.find("event=signin_failed account=ann client=127.0.0.1");
       at != std::string::npos; at = log.find("event=signin_failed account=ann", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 6U) << log;
}

}  // namespace
