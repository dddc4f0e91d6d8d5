// The WebDAV door over the wire, as two accounts see it: one's own entries, the shared view and
// what may be done there, the paths that lead outside the tree, and the page and the door seeing
// each other's writes.
#include "DavClient.h"
#include "NetdiskServer.h"

#include "catalogue/Catalogue.h"
#include "store/DataSet.h"
#include "store/DatabaseLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::DavClient;
using testing_support::davTarget;
using testing_support::HttpClient;
using testing_support::NetdiskServer;
namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;

// Sends WebDAV requests as ann and bob to a server whose fixture starts with two of ann's entries,
// one shared and one not. Targets are built from a side of the tree, a category and names, and
// replies are judged by status and by text found in the body. titlesOnThePage goes round the
// server and runs the page's own list query on its database, which shows whether a write made
// through WebDAV reached the rows that the page reads.
constexpr std::string_view kOwn = "我的文件";
constexpr std::string_view kShared = "公共资源";
constexpr std::string_view kDocuments = "文档";

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DavAccessTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built, so the server and both clients exist before
  // the accounts and entries do.
  DavAccessTest() {
    server_.fixture().addUser("ann", "ann-secret");
    server_.fixture().addUser("bob", "bob-secret");
    addFile("open.txt", "20240101000000001.txt", "shared words", true);
    addFile("secret.txt", "20240101000000002.txt", "ann's own words", false);
  }

  // Makes both halves of an entry: the bytes under files/doc and the row that gives them a title
  // and an owner. The row names no type, so the tests rely on the fixture's default to place it in
  // 文档.
  void addFile(const std::string& title, const std::string& stored, const std::string& body,
               bool shared, const std::string& owner = "ann") {
    fs::create_directories(server_.fixture().root() / "files" / "doc");
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the row that points to them is added.
    std::ofstream(server_.fixture().root() / "files" / "doc" / stored) << body;
    server_.fixture().addEntry({.title = title,
                                .resName = stored,
                                .size = std::to_string(body.size()),
                                .shared = shared,
                                .owner = owner});
  }

  std::vector<std::string> titlesOnThePage(const std::string& owner) {
    // The store is opened anew on each call, so the list is a snapshot of that moment and has to
    // be read again after a write.
    auto database = store::openStore(server_.fixture().database());
    store::DataSet list(*database);
    list.open(catalogue::ownList("doc", owner));
    std::vector<std::string> titles;
    for (std::size_t row = 0; row < list.listedCount(); ++row) {
      titles.push_back(list.fieldAt(row, "FTitleName").asText());
    }
    return titles;
  }

  // The server must be declared before the clients, because their initialisers ask it for its
  // port.
  NetdiskServer server_;
  DavClient ann_{server_.port(), "ann", "ann-secret"};
  DavClient bob_{server_.port(), "bob", "bob-secret"};
};

TEST_F(DavAccessTest, OnesOwnSideShowsOnlyOnesOwnEntries) {
  const auto annDocs = ann_.propfind(davTarget({kOwn, kDocuments}, true));
  ASSERT_EQ(annDocs.status, 207) << annDocs.body;
  EXPECT_TRUE(holds(annDocs.body, "open.txt"));
  EXPECT_TRUE(holds(annDocs.body, "secret.txt"));
  const auto bobDocs = bob_.propfind(davTarget({kOwn, kDocuments}, true));
  ASSERT_EQ(bobDocs.status, 207);
  // Looking for the bare extension covers both of ann's titles at once.
  EXPECT_FALSE(holds(bobDocs.body, ".txt")) << bobDocs.body;
  // The answer is 404 and not 403: a name on bob's own side is looked up among bob's entries,
  // where this one does not exist.
  EXPECT_EQ(bob_.get(davTarget({kOwn, kDocuments, "secret.txt"})).status, 404);
}

TEST_F(DavAccessTest, TheSharedViewShowsSharedEntriesPerOwnerAndOnlyThose) {
  const auto owners = bob_.propfind(davTarget({kShared, kDocuments}, true));
  ASSERT_EQ(owners.status, 207);
  // The shared view has one level more than one's own side: a folder per owner between the
  // category and the entries.
  EXPECT_TRUE(holds(owners.body, davTarget({kShared, kDocuments, "ann"}, true)));
  const auto entries = bob_.propfind(davTarget({kShared, kDocuments, "ann"}, true));
  ASSERT_EQ(entries.status, 207);
  EXPECT_TRUE(holds(entries.body, "open.txt"));
  EXPECT_FALSE(holds(entries.body, "secret.txt"));
  EXPECT_EQ(bob_.get(davTarget({kShared, kDocuments, "ann", "open.txt"})).body, "shared words");
  // To bob, an entry that is not shared looks the same as one that is not there.
  EXPECT_EQ(bob_.get(davTarget({kShared, kDocuments, "ann", "secret.txt"})).status, 404);
}

TEST_F(DavAccessTest, NothingInTheSharedViewIsWrittenThere) {
  const std::string open = davTarget({kShared, kDocuments, "ann", "open.txt"});
  // ann is tried as well, since owning the entry gives her no right to change it through the
  // shared view.
  for (const DavClient* who : {&bob_, &ann_}) {
    // The loop variable points to const, but both clients are non-const members, so casting the
    // const away is well defined.
    auto& client = const_cast<DavClient&>(*who);
    EXPECT_EQ(client.request(bhttp::verb::delete_, open).status, 403);
    EXPECT_EQ(client.put(open, "overwritten").status, 403);
    EXPECT_EQ(client.put(davTarget({kShared, kDocuments, "ann", "new.txt"}), "x").status, 403);
    EXPECT_EQ(client.request(bhttp::verb::mkcol, davTarget({kShared, kDocuments, "new"})).status,
              403);
    EXPECT_EQ(client
                  .request(bhttp::verb::move, open, {},
                           {{"Destination", davTarget({kShared, kDocuments, "ann", "o.txt"})}})
                  .status,
              403);
  }
  // Read through ann's own side, the file still has its first words after both rounds of refused
  // writes.
  EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, "open.txt"})).body, "shared words");
}

TEST_F(DavAccessTest, ASharedEntryIsCopiedIntoOnesOwn) {
  const auto copied =
      bob_.request(bhttp::verb::copy, davTarget({kShared, kDocuments, "ann", "open.txt"}), {},
                   {{"Destination", davTarget({kOwn, kDocuments, "mine.txt"})}});
  // 201, because mine.txt is a new name on bob's side.
  ASSERT_EQ(copied.status, 201) << copied.body;
  EXPECT_EQ(bob_.get(davTarget({kOwn, kDocuments, "mine.txt"})).body, "shared words");
  // The copy's row belongs to bob, and it is the one entry he has.
  EXPECT_EQ(titlesOnThePage("bob"), std::vector<std::string>{"mine.txt"});
  EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, "open.txt"})).body, "shared words");
}

TEST_F(DavAccessTest, AnotherAccountsEntryCannotBeReachedByItsWrites) {
  // bob's own side never names ann's entries, so every write there makes bob's own or finds
  // nothing; ann's entries stay as they were.
  EXPECT_EQ(bob_.request(bhttp::verb::delete_, davTarget({kOwn, kDocuments, "secret.txt"})).status,
            404);
  // 201 and not 204: the PUT makes a new entry instead of replacing ann's, so one title can stand
  // once under each owner.
  EXPECT_EQ(bob_.put(davTarget({kOwn, kDocuments, "secret.txt"}), "bob's").status, 201);
  EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, "secret.txt"})).body, "ann's own words");
  EXPECT_EQ(bob_.get(davTarget({kOwn, kDocuments, "secret.txt"})).body, "bob's");
}

// Every way out of the tree a client might try, as files/ is tried: refused before any file is
// looked for, and nothing outside the tree is sent.
TEST_F(DavAccessTest, PathsOutsideTheTreeAreRefused) {
  // The marker lies beside files/, so a path that climbed out of the tree would bring these words
  // into a reply.
  std::ofstream(server_.fixture().root() / "outside.txt") << "not for anyone";
  const std::string own = davTarget({kOwn, kDocuments}, true);
  // 400 is for targets that are no acceptable path: dot segments, plain or escaped, an escaped
  // slash, backslash or control character, bytes that are not UTF-8, a broken escape, a name of
  // 300 characters. 404 is for well-formed targets that name nothing: /davx merely starts like
  // /dav, and the last one is the place on disk of ann's own secret.txt, which even she cannot
  // reach that way.
  const std::pair<std::string, int> cases[] = {
      {"/dav/..", 400},
      {"/dav/%2e%2e/outside.txt", 400},
      {"/dav/%2E%2E/%2E%2E/outside.txt", 400},
      {own + "%2e%2e/%2e%2e/%2e%2e/outside.txt", 400},
      {own + "..%2f..%2f..%2foutside.txt", 400},
      {own + "..%5c..%5coutside.txt", 400},
      {own + "a%00.txt", 400},
      {own + "a%0d%0a.txt", 400},
      {own + "%ff.txt", 400},
      {own + "%zz", 400},
      {own + std::string(300, 'a'), 400},
      {"/dav/./x", 400},
      {"/davx", 404},
      {"/dav/files/doc/20240101000000002.txt", 404},
  };
  for (const auto& [target, status] : cases) {
    const auto reply = ann_.get(target);
    EXPECT_EQ(reply.status, status) << target;
    // The body is checked beside the status, since an error reply could still carry the file's
    // words.
    EXPECT_FALSE(holds(reply.body, "not for anyone")) << target;
  }
}

TEST_F(DavAccessTest, PageUploadsAndDoorWritesShowOnBothSides) {
  HttpClient browser(server_.port());
  // The page state goes from open through signIn to upload, so the three calls keep this order.
  auto page = NetdiskServer::open(browser);
  NetdiskServer::signIn(browser, page, "ann", "ann-secret");
  NetdiskServer::upload(browser, page, "from the page.txt", "typed on the page");
  EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, "from the page.txt"})).body, "typed on the page");

  ASSERT_EQ(ann_.put(davTarget({kOwn, kDocuments, "from the desktop.txt"}), "dragged in").status,
            201);
  // The title is searched for, not compared as a whole list, because ann has the constructor's two
  // entries as well.
  const auto titles = titlesOnThePage("ann");
  EXPECT_NE(std::ranges::find(titles, "from the desktop.txt"), titles.end());
  ASSERT_EQ(
      ann_.request(bhttp::verb::delete_, davTarget({kOwn, kDocuments, "from the page.txt"})).status,
      204);
  const auto after = titlesOnThePage("ann");
  EXPECT_EQ(std::ranges::find(after, "from the page.txt"), after.end());
}

// What Finder and Explorer write beside a copy is taken and kept, and the page does not list it.
TEST_F(DavAccessTest, FilesClientsMakeForThemselvesAreKeptOffThePage) {
  const auto before = titlesOnThePage("ann");
  for (const std::string name : {".DS_Store", "._open.txt", "Thumbs.db", "desktop.ini"}) {
    EXPECT_EQ(ann_.put(davTarget({kOwn, kDocuments, name}), "client's own").status, 201) << name;
    EXPECT_EQ(ann_.get(davTarget({kOwn, kDocuments, name})).body, "client's own") << name;
  }
  // The needle keeps its "._" prefix, because the ordinary open.txt in the same folder would
  // satisfy a shorter one.
  EXPECT_TRUE(holds(ann_.propfind(davTarget({kOwn, kDocuments}, true)).body, "._open.txt"));
  // Equal lists mean that nothing was added, lost or put in another order.
  EXPECT_EQ(titlesOnThePage("ann"), before);
}

}  // namespace
