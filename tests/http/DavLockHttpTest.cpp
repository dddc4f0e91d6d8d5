// LOCK, UNLOCK and PROPPATCH over the wire: a lock taken, honoured, refreshed and removed; shared
// locks beside each other; each account's own side locked apart; locks that two servers on one
// database both see; a PROPPATCH applied all or nothing, the sharing property among it.
#include "DavClient.h"
#include "NetdiskServer.h"
#include "ProgramRun.h"
#include "ServeProcess.h"
#include "TestStores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testing_support::DavClient;
using testing_support::davTarget;
using testing_support::HttpReply;
using testing_support::NetdiskFixture;
using testing_support::NetdiskServer;
using testing_support::ServeProcess;
namespace bhttp = boost::beast::http;
namespace fs = std::filesystem;

// Takes locks with one client and tries to write, lock or unlock with another. lockOf sends the
// LOCK, tokenOf takes the token from the answer, and later requests hand it back, in If for a
// write or a refresh and in Lock-Token for an UNLOCK. Two of the clients share ann's account,
// which shows that permission hangs on the token sent and not on who is signed in. Where a reply
// is not proof enough, the fixture's column reads the result from the database.
constexpr std::string_view kOwn = "我的文件";
constexpr std::string_view kDocuments = "文档";

// The owner text has an apostrophe on purpose: it must come back in the answer as the same text.
const std::string kExclusiveLock =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
    "</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>Ann's editor</D:owner>"
    "</D:lockinfo>";
const std::string kSharedLock =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:shared/></D:lockscope>"
    "<D:locktype><D:write/></D:locktype></D:lockinfo>";

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The token of a LOCK's answer, without its angle brackets.
std::string tokenOf(const HttpReply& reply) {
  // Cuts off the first and last character: <urn:uuid:1> gives urn:uuid:1.
  const std::string header = reply.header("lock-token");
  // A header of two characters or fewer gives an empty token; without the check, size() - 2 could
  // wrap round for an empty header.
  return header.size() > 2 ? header.substr(1, header.size() - 2) : std::string();
}

// Declares the prefixes that the callers' fragments use: D for DAV's own properties, N for the
// program's, x for a foreign namespace that the server has no special meaning for.
std::string proppatchBody(const std::string& inner) {
  return "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:N=\"urn:netdisk:\" "
         "xmlns:x=\"urn:x\">" +
         inner + "</D:propertyupdate>";
}

// Puts an entry and its stored file into a fixture.
void addFile(NetdiskFixture& fixture, const std::string& title, const std::string& stored,
             const std::string& owner) {
  fs::create_directories(fixture.root() / "files" / "doc");
  std::ofstream(fixture.root() / "files" / "doc" / stored) << "words of " << owner;
  // The size must match the file written above: "words of " is 9 bytes, so ann's file has 9 + 3 =
  // 12.
  fixture.addEntry({.title = title,
                    .resName = stored,
                    .size = std::to_string(9 + owner.size()),
                    .shared = false,
                    .owner = owner});
}

// An empty body turns the request into a refresh, which then needs the lock's token in an If
// header.
HttpReply lockOf(DavClient& client, const std::string& target, const std::string& body,
                 std::map<std::string, std::string> headers = {}) {
  return client.request(bhttp::verb::lock, target, body, std::move(headers));
}

class DavLockTest : public ::testing::Test {
 protected:
  // Both accounts get an entry called a.txt, so that one target means a different file depending
  // on who asks.
  DavLockTest() {
    server_.fixture().addUser("ann", "ann-secret");
    server_.fixture().addUser("bob", "bob-secret");
    addFile(server_.fixture(), "a.txt", "20240101000000001.txt", "ann");
    addFile(server_.fixture(), "a.txt", "20240101000000002.txt", "bob");
  }

  // Declared first because the clients' initialisers read its port.
  NetdiskServer server_;
  DavClient ann_{server_.port(), "ann", "ann-secret"};
  DavClient annElsewhere_{server_.port(), "ann", "ann-secret"};
  DavClient bob_{server_.port(), "bob", "bob-secret"};
  const std::string file_ = davTarget({kOwn, kDocuments, "a.txt"});
};

TEST_F(DavLockTest, ALockIsTakenHonouredRefreshedAndRemoved) {
  const auto locked = lockOf(ann_, file_, kExclusiveLock, {{"Timeout", "Second-600"}});
  ASSERT_EQ(locked.status, 200) << locked.body;
  const std::string token = tokenOf(locked);
  // An assertion, not an expectation, since the steps below all depend on a real token.
  ASSERT_TRUE(token.starts_with("urn:uuid:")) << locked.header("lock-token");
  EXPECT_TRUE(holds(locked.body, token)) << locked.body;
  // XML allows an apostrophe in text both escaped and plain, so either form is accepted.
  EXPECT_TRUE(holds(locked.body, "Ann&apos;s editor") || holds(locked.body, "Ann's editor"))
      << locked.body;
  EXPECT_TRUE(holds(locked.body, "Second-600")) << locked.body;

  // Another lock beside it is refused, and so is a write without its token.
  const auto second = lockOf(annElsewhere_, file_, kSharedLock);
  // The second client is signed in as ann too, and is still refused: the exclusive lock stands
  // against her other sessions.
  EXPECT_EQ(second.status, 423) << second.body;
  EXPECT_TRUE(holds(second.body, "no-conflicting-lock")) << second.body;
  const std::string patch =
      proppatchBody("<D:set><D:prop><x:colour>red</x:colour></D:prop></D:set>");
  const auto blocked = annElsewhere_.request(bhttp::verb::proppatch, file_, patch);
  EXPECT_EQ(blocked.status, 423) << blocked.body;
  // The 423 body names both the condition that failed and the resource whose lock is in the way.
  EXPECT_TRUE(holds(blocked.body, "lock-token-submitted")) << blocked.body;
  EXPECT_TRUE(holds(blocked.body, "a.txt")) << blocked.body;
  // A wrong token gives 412 and not 423: the If header is a condition of its own, and it fails
  // before the lock comes into question. The client that took the lock gets no exception.
  const auto badIf =
      ann_.request(bhttp::verb::proppatch, file_, patch, {{"If", "(<urn:uuid:not-this-one>)"}});
  EXPECT_EQ(badIf.status, 412) << badIf.body;
  const auto patched =
      ann_.request(bhttp::verb::proppatch, file_, patch, {{"If", "(<" + token + ">)"}});
  EXPECT_EQ(patched.status, 207) << patched.body;

  // Bob's a.txt is another file: Ann's lock is not in his way.
  const auto bobs = lockOf(bob_, file_, kExclusiveLock);
  EXPECT_EQ(bobs.status, 200) << bobs.body;
  // Ann's token belongs to no lock on bob's file, although he uses the same target and holds a
  // lock there himself.
  EXPECT_EQ(
      bob_.request(bhttp::verb::unlock, file_, {}, {{"Lock-Token", "<" + token + ">"}}).status,
      409);

  // A LOCK without a body refreshes the lock its If header names.
  const auto refreshed =
      lockOf(ann_, file_, {}, {{"If", "(<" + token + ">)"}, {"Timeout", "Second-100"}});
  EXPECT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_TRUE(holds(refreshed.body, "Second-100")) << refreshed.body;
  // With neither a body nor an If header there is nothing to take and nothing to refresh, so the
  // request itself is bad. A token that matches no lock is a failed condition instead.
  EXPECT_EQ(lockOf(ann_, file_, {}).status, 400);
  EXPECT_EQ(lockOf(ann_, file_, {}, {{"If", "(<urn:uuid:gone>)"}}).status, 412);

  // A missing Lock-Token header is a malformed request, 400; a token that does not match, below,
  // is a conflict, 409.
  EXPECT_EQ(ann_.request(bhttp::verb::unlock, file_).status, 400);
  const auto wrong =
      ann_.request(bhttp::verb::unlock, file_, {}, {{"Lock-Token", "<urn:uuid:not-this-one>"}});
  EXPECT_EQ(wrong.status, 409);
  EXPECT_TRUE(holds(wrong.body, "lock-token-matches-request-uri")) << wrong.body;
  const auto unlocked =
      ann_.request(bhttp::verb::unlock, file_, {}, {{"Lock-Token", "<" + token + ">"}});
  EXPECT_EQ(unlocked.status, 204) << unlocked.body;
  // The same patch that was blocked with 423 now passes without a token.
  EXPECT_EQ(annElsewhere_.request(bhttp::verb::proppatch, file_, patch).status, 207);
  // The token died with its lock, so a repeated UNLOCK is a conflict and not a silent success.
  EXPECT_EQ(
      ann_.request(bhttp::verb::unlock, file_, {}, {{"Lock-Token", "<" + token + ">"}}).status,
      409);
}

TEST_F(DavLockTest, SharedLocksStandTogetherAndOnlyOnesOwnSideCanBeLocked) {
  const auto first = lockOf(ann_, file_, kSharedLock);
  const auto second = lockOf(annElsewhere_, file_, kSharedLock);
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_NE(tokenOf(first), tokenOf(second));
  // A shared lock in place refuses an exclusive one, even to a client that holds one of the shared
  // locks.
  EXPECT_EQ(lockOf(ann_, file_, kExclusiveLock).status, 423);
  // Either holder's token lets a write through.
  const std::string patch = proppatchBody("<D:remove><D:prop><x:colour/></D:prop></D:remove>");
  // ann_ sends the token that annElsewhere_ was given. Removing a property that was never set
  // counts as success.
  EXPECT_EQ(
      ann_.request(bhttp::verb::proppatch, file_, patch, {{"If", "(<" + tokenOf(second) + ">)"}})
          .status,
      207);

  const auto folder = davTarget({kOwn, kDocuments}, true);
  // A LOCK takes depth 0 or infinity, so 1 is refused as a bad request before any conflict is
  // weighed.
  EXPECT_EQ(lockOf(ann_, folder, kExclusiveLock, {{"Depth", "1"}}).status, 400);
  // Without a Depth header the lock would reach down to a.txt, where the two shared locks still
  // stand.
  EXPECT_EQ(lockOf(ann_, folder, kExclusiveLock).status, 423) << "depth infinity over the file";
  // Depth 0 covers the folder alone, so the locks on the file inside it do not conflict.
  EXPECT_EQ(lockOf(ann_, folder, kExclusiveLock, {{"Depth", "0"}}).status, 200);
  // The shared view and the root of the tree cannot be locked, not even with a shared lock.
  EXPECT_EQ(lockOf(ann_, davTarget({"公共资源", kDocuments}, true), kSharedLock).status, 403);
  EXPECT_EQ(lockOf(ann_, davTarget({}), kSharedLock).status, 403);
}

TEST_F(DavLockTest, APropertyUpdateIsAppliedWholeOrNotAtAll) {
  // getetag cannot be set by a client, so it gets 403, and the two properties that would have
  // passed get 424 because they fail along with it.
  const auto refused =
      ann_.request(bhttp::verb::proppatch, file_,
                   proppatchBody("<D:set><D:prop><x:colour>red</x:colour><N:shared>1</N:shared>"
                                 "<D:getetag>\"mine\"</D:getetag></D:prop></D:set>"));
  ASSERT_EQ(refused.status, 207) << refused.body;
  EXPECT_TRUE(holds(refused.body, "HTTP/1.1 403")) << refused.body;
  EXPECT_TRUE(holds(refused.body, "HTTP/1.1 424")) << refused.body;
  // The reply alone does not prove that nothing was kept, so both places a value could have gone
  // are read: the property table and the entry's sharing column.
  auto& fixture = server_.fixture();
  EXPECT_EQ(fixture.column("SELECT count(*) FROM tbDavProperty"), std::vector<std::string>{"0"});
  EXPECT_EQ(fixture.column("SELECT FIsShare FROM tbFile WHERE FOwner = 'ann'"),
            std::vector<std::string>{"0"});

  // The same two properties without the protected one: now both are applied.
  const auto applied =
      ann_.request(bhttp::verb::proppatch, file_,
                   proppatchBody("<D:set><D:prop><x:colour xml:lang=\"en\">red</x:colour>"
                                 "<N:shared>1</N:shared></D:prop></D:set>"));
  ASSERT_EQ(applied.status, 207) << applied.body;
  // The prefix catches a 4xx status for either property.
  EXPECT_FALSE(holds(applied.body, "HTTP/1.1 4")) << applied.body;
  // Only the foreign property becomes a row here; N:shared is kept in the entry's own FIsShare
  // column.
  EXPECT_EQ(fixture.column("SELECT FName FROM tbDavProperty"), std::vector<std::string>{"colour"});
  EXPECT_EQ(fixture.column("SELECT FIsShare FROM tbFile WHERE FOwner = 'ann'"),
            std::vector<std::string>{"1"});

  // The value yes is refused with 409 inside the multistatus answer.
  const auto notAValue =
      ann_.request(bhttp::verb::proppatch, file_,
                   proppatchBody("<D:set><D:prop><N:shared>yes</N:shared></D:prop></D:set>"));
  EXPECT_TRUE(holds(notAValue.body, "HTTP/1.1 409")) << notAValue.body;
  // A category folder takes no properties; the 403 stands in the body, beside the property.
  const auto category =
      ann_.request(bhttp::verb::proppatch, davTarget({kOwn, kDocuments}, true),
                   proppatchBody("<D:set><D:prop><x:colour>red</x:colour></D:prop></D:set>"));
  EXPECT_TRUE(holds(category.body, "HTTP/1.1 403")) << category.body;
  // A target that does not exist fails the request as a whole, so here 404 is the reply's own
  // status.
  EXPECT_EQ(ann_.request(bhttp::verb::proppatch, davTarget({kOwn, kDocuments, "none.txt"}),
                         proppatchBody("<D:remove><D:prop><x:a/></D:prop></D:remove>"))
                .status,
            404);
}

// RFC 4918 7.3: a LOCK of a name that holds nothing makes an empty entry, which stays unlocked.
TEST_F(DavLockTest, ALockOfAnUnusedNameMakesAnEmptyEntry) {
  const auto target = davTarget({kOwn, kDocuments, "新的.txt"});
  const auto locked = lockOf(ann_, target, kExclusiveLock);
  // 201 tells the client that the LOCK made an entry; a lock on an existing one answers 200.
  ASSERT_EQ(locked.status, 201) << locked.body;
  EXPECT_TRUE(holds(locked.body, tokenOf(locked))) << locked.body;
  EXPECT_EQ(server_.fixture().column("SELECT FSize FROM tbFile WHERE FTitleName = '新的.txt'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(ann_.get(target).status, 200);
  // The new entry is locked from the start: another client cannot fill it without the token.
  EXPECT_EQ(annElsewhere_.put(target, "words").status, 423);
  EXPECT_EQ(
      ann_.request(bhttp::verb::unlock, target, {}, {{"Lock-Token", "<" + tokenOf(locked) + ">"}})
          .status,
      204);
  // 204 and not 201, because the empty entry outlived its lock and is now being replaced.
  EXPECT_EQ(annElsewhere_.put(target, "words").status, 204);
  // Nowhere to put it: no folder of that name, or not a place of entries.
  EXPECT_EQ(lockOf(ann_, davTarget({kOwn, kDocuments, "none", "a.txt"}), kExclusiveLock).status,
            409);
  // Directly under one's own side there are categories and no entries, so a LOCK there has no
  // place to make one.
  EXPECT_EQ(lockOf(ann_, davTarget({kOwn, "a.txt"}), kExclusiveLock).status, 409);
}

// Two servers on one database, as behind a load balancer: a lock taken through one holds
// through the other.
class DavLockClusterTest : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so this one
    // has to look for it and stop by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    SKIP_UNLESS_PROGRAM_BUILT();
  }
  // Built for the store engine that the test's parameter names.
  NetdiskFixture fixture_{GetParam()};
};

TEST_P(DavLockClusterTest, ALockTakenThroughOneServerHoldsThroughTheOther) {
  fixture_.addUser("ann", "ann-secret");
  addFile(fixture_, "a.txt", "20240101000000001.txt", "ann");
  const fs::path program = testing_support::netdiskProgram();
  // The two processes are given the same root and database, so one can learn of a lock taken
  // through the other from what is stored there and not from its own memory.
  ServeProcess east(program, fixture_.root(), fixture_.database());
  ServeProcess west(program, fixture_.root(), fixture_.database());
  DavClient viaEast(east.port(), "ann", "ann-secret");
  DavClient viaWest(west.port(), "ann", "ann-secret");
  const std::string file = davTarget({kOwn, kDocuments, "a.txt"});
  const std::string patch =
      proppatchBody("<D:set><D:prop><x:colour>red</x:colour></D:prop></D:set>");

  const auto locked = lockOf(viaEast, file, kExclusiveLock);
  ASSERT_EQ(locked.status, 200) << locked.body;
  const std::string token = tokenOf(locked);
  EXPECT_EQ(lockOf(viaWest, file, kSharedLock).status, 423);
  EXPECT_EQ(viaWest.request(bhttp::verb::proppatch, file, patch).status, 423);
  // A token issued through east is accepted by west, first for a write and then to remove the
  // lock.
  EXPECT_EQ(
      viaWest.request(bhttp::verb::proppatch, file, patch, {{"If", "(<" + token + ">)"}}).status,
      207);
  EXPECT_EQ(
      viaWest.request(bhttp::verb::unlock, file, {}, {{"Lock-Token", "<" + token + ">"}}).status,
      204);
  // The other direction: west takes the lock now, and east, whose own lock was removed through
  // west, must see it.
  EXPECT_EQ(lockOf(viaWest, file, kExclusiveLock).status, 200);
  EXPECT_EQ(lockOf(viaEast, file, kExclusiveLock).status, 423);
}

// Repeats the test for each engine in kStoreEngines.
INSTANTIATE_TEST_SUITE_P(BothStores, DavLockClusterTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
