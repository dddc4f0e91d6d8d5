// The check of a request against the locks and its If header, over locks in the store: when
// the header holds, which tokens it submits, and which locks a write finds unanswered.
#include "dav/LockCheck.h"

#include "DavStoreTest.h"
#include "dav/RequestError.h"

namespace dav {
namespace {

using namespace std::chrono_literals;

// Grants and checks are handed this fixed time instead of reading a clock, so no lock expires
// because a test runs slowly.
const LockClock kNow{std::chrono::seconds(1'800'000'000)};
// Each file path lies directly in the folder path above it. The first pair is in an account's own
// tree, where the same path means another resource for another account; the second pair is seen by
// everyone.
constexpr const char* kFolder = "/我的文件/文档/coll";
constexpr const char* kFile = "/我的文件/文档/coll/a.txt";
constexpr const char* kSharedFolder = "/公共资源/文档/ann/coll";
constexpr const char* kSharedFile = "/公共资源/文档/ann/coll/a.txt";

// Keeps a LockStore on the fixture's connection and runs a LockCheck over it. A test takes locks
// with lock(), builds a header around their tokens with header(), and passes it to evaluate(),
// whose verdict's tokens can then go to lacking().
class LockCheckTest : public DavStoreTest {
 protected:
  void SetUp() override {
    DavStoreTest::SetUp();
    // The connection exists only after the base SetUp, so the lock store has to be made after it.
    locks_.emplace(*database_);
  }
  // Taking value() of a refused grant throws, so a test cannot go on with a lock it did not get.
  std::string lock(const char* root, bool infinity, LockScope scope, const char* account = "ann") {
    return locks_->grant(root, infinity, scope, "", account, 600s, kNow).lock.value().token;
  }
  LockCheck check(const char* account = "ann") { return LockCheck(*locks_, account, kNow); }

  // The If header as a client writes it, `{token}` standing for `token`.
  static IfHeader header(std::string text, const std::string& token = {}) {
    // Seven is the length of "{token}". The search starts over after each replacement, so the
    // token itself must not contain the placeholder.
    for (auto at = text.find("{token}"); at != std::string::npos; at = text.find("{token}"))
      text.replace(at, 7, token);
    return parseIf(text);
  }
  IfVerdict evaluate(LockCheck& check, const std::optional<IfHeader>& ifHeader,
                     const std::string& path = kFile) {
    const TagPath tagPath = [](std::string_view tag) -> std::optional<std::string> {
      try {
        return lockPath(parseDestination(tag, {"http", "host"}, "/dav"));
      } catch (const RequestError&) {
        return std::nullopt;
      }
    };
    // Only kFile has an entity tag; an empty string means that there is none.
    const EntityTagOf entityTagOf = [](const std::string& p) {
      return p == kFile ? std::string("\"v1\"") : std::string();
    };
    return check.evaluate(ifHeader, path, tagPath, entityTagOf);
  }

  std::optional<LockStore> locks_;
};

TEST_P(LockCheckTest, TheIfHeaderHoldsByTheLocksAndEntityTagsOfItsResources) {
  // The lock has depth infinity, so it covers kFile, the path that evaluate() uses by default.
  const auto folderToken = lock(kFolder, true, LockScope::Exclusive);
  // Bob's lock of his own file of that name is no lock of Ann's.
  const auto bobs = lock(kFile, false, LockScope::Exclusive, "bob");
  const auto tagged =
      "<http://host/dav/%E6%88%91%E7%9A%84%E6%96%87%E4%BB%B6/%E6%96%87%E6%A1%A3/coll>";
  struct Case {
    std::string header;
    bool holds;
  };
  // A token must match whole: "{token}x" is nobody's lock. The tagged collection is the lock's
  // root and has the token but no entity tag. The last tag names the folder above the root, which
  // the lock does not cover.
  const Case cases[] = {
      {"(<{token}>)", true},
      {"(<{token}> [\"v1\"])", true},
      {"(<{token}> [W/\"v1\"])", true},
      {"(<{token}> [\"v2\"])", false},
      {"(<DAV:no-lock>)", false},
      {"(<{token}x>)", false},
      {"(<{token}x>) (Not <DAV:no-lock>)", true},
      {"(Not <{token}>)", false},
      {"(<" + bobs + ">)", false},
      // A tag names the collection; the lock covers it too.
      {std::string(tagged) + " (<{token}>)", true},
      {std::string(tagged) + " ([\"v1\"])", false},
      {"<http://elsewhere/dav/x> (<{token}>)", false},
      {"<http://host/dav/%E6%88%91%E7%9A%84%E6%96%87%E4%BB%B6> (<{token}>)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto lockCheck = check();
    const auto verdict = evaluate(lockCheck, header(c.header, folderToken));
    EXPECT_EQ(verdict.holds, c.holds);
    // A header that fails submits nothing, so its tokens cannot be used to pass the check of the
    // write.
    EXPECT_EQ(verdict.tokens.empty(), !verdict.holds);
  }
  auto lockCheck = check();
  // A request without an If header passes this check; a lock in its way shows up only in
  // lacking().
  EXPECT_TRUE(evaluate(lockCheck, std::nullopt).holds);
  EXPECT_EQ(evaluate(lockCheck, header("(<{token}>) (Not <DAV:no-lock>)", folderToken)).tokens,
            (std::vector<std::string>{folderToken, "DAV:no-lock"}));

  locks_->unlock(folderToken, kFolder, "ann", kNow);
  auto afterUnlock = check();
  EXPECT_FALSE(evaluate(afterUnlock, header("(<{token}>)", folderToken)).holds);
}

// Outside 我的文件 every account sees every lock, and several may share one resource.
TEST_P(LockCheckTest, AWriteNeedsATokenOfItsOwnAccountForEachLockedResource) {
  // All four locks have depth 0: an exclusive one on the file, two shared ones on the collection,
  // Bob's and Ann's, and an exclusive one on a file further down. What a write lacks therefore
  // depends on which resources it touches itself.
  const auto fileToken = lock(kSharedFile, false, LockScope::Exclusive);
  const auto folderShared = lock(kSharedFolder, false, LockScope::Shared, "bob");
  const auto folderShared2 = lock(kSharedFolder, false, LockScope::Shared);
  const auto belowToken = lock("/公共资源/文档/ann/coll/sub/b.txt", false, LockScope::Exclusive);
  using Tokens = std::vector<std::string>;
  // With members set, the write also touches what lies below its path. With membership set, it
  // also changes which members the parent collection has, so a lock on that parent counts. The
  // last field lists the roots of the locks that the tokens leave unanswered.
  struct Case {
    const char* what;
    const char* path;
    bool members;
    bool membership;
    Tokens tokens;
    std::vector<std::string> lacking;
  };
  const char* newMember = "/公共资源/文档/ann/coll/new";
  // One shared token of the account's own is enough for the collection although Bob holds a shared
  // lock there too, while Bob's token does nothing for Ann. Deleting /公共资源/文档/ann with her shared
  // token answers the collection but still lacks the two files locked below it.
  const Case cases[] = {
      {"PUT over the locked file", kSharedFile, false, false, {}, {kSharedFile}},
      {"PUT with its token", kSharedFile, false, false, {fileToken}, {}},
      {"PUT with a token of another resource",
       kSharedFile,
       false,
       false,
       {folderShared2},
       {kSharedFile}},
      // A depth-0 lock on the collection guards who its members are, not what they hold.
      {"PUT of a new member", newMember, false, true, {}, {kSharedFolder}},
      {"PUT of a new member with one shared token", newMember, false, true, {folderShared2}, {}},
      {"PUT of a new member with another account's token",
       newMember,
       false,
       true,
       {folderShared},
       {kSharedFolder}},
      {"PROPPATCH of the collection", kSharedFolder, false, false, {}, {kSharedFolder}},
      {"PROPPATCH of an unlocked member", "/公共资源/文档/ann/coll/sub", false, false, {}, {}},
      {"DELETE of the collection's parent",
       "/公共资源/文档/ann",
       true,
       true,
       {folderShared2},
       {"/公共资源/文档/ann/coll/a.txt", "/公共资源/文档/ann/coll/sub/b.txt"}},
      {"DELETE of the collection with every token",
       kSharedFolder,
       true,
       true,
       {fileToken, folderShared2, belowToken},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The locks were taken as "ann"; an account is the same in any letter case.
    auto lockCheck = check("ANN");
    const LockedWrite write{.path = c.path, .members = c.members, .membership = c.membership};
    EXPECT_EQ(lockCheck.lacking(std::span(&write, 1), c.tokens), c.lacking);
  }
  // Bob's shared token answers for the collection only to Bob.
  auto bobs = check("bob");
  const LockedWrite member{.path = "/公共资源/文档/ann/coll/new", .membership = true};
  EXPECT_TRUE(bobs.lacking(std::span(&member, 1), Tokens{folderShared}).empty());
}

TEST_P(LockCheckTest, ADepthInfinityLockGuardsEverythingBelowIt) {
  const auto token = lock(kFolder, true, LockScope::Exclusive);
  // Two writes in one request, as a move makes them. The first touches nothing locked; the second
  // adds a member deep inside the locked collection.
  const std::vector<LockedWrite> move = {
      {.path = "/我的文件/文档/other", .members = true, .membership = true},
      {.path = "/我的文件/文档/coll/deep/x", .membership = true}};
  auto lockCheck = check();
  // What is lacking is named by the lock's root, not by the path written to.
  EXPECT_EQ(lockCheck.lacking(move, {}), (std::vector<std::string>{kFolder}));
  // The header is evaluated for the deep path, where the token is valid through the lock on the
  // folder above. Its tokens then answer for the whole move.
  const auto verdict =
      evaluate(lockCheck, header("(<{token}>)", token), "/我的文件/文档/coll/deep/x");
  ASSERT_TRUE(verdict.holds);
  EXPECT_TRUE(lockCheck.lacking(move, verdict.tokens).empty());
}

TEST(LockPaths, AParentIsThePathWithoutItsLastSegment) {
  EXPECT_EQ(parentPath("/我的文件/文档/a"), "/我的文件/文档");
  // A top-level path has the empty path, the root of everything, as its parent, and the root is
  // its own parent, so a walk upwards must stop at the empty string.
  EXPECT_EQ(parentPath("/我的文件"), "");
  EXPECT_EQ(parentPath(""), "");
  EXPECT_EQ(davPathOf("/a/b c"), (DavPath{.segments = {"a", "b c"}}));
  EXPECT_EQ(davPathOf(""), DavPath{});
}

INSTANTIATE_TEST_SUITE_P(BothStores, LockCheckTest,
                         testing::ValuesIn(testing_support::kStoreEngines),
                         testing_support::EngineName());

}  // namespace
}  // namespace dav
