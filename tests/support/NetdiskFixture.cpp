/*
 * Sets up a scratch folder, a store and a server module for a test, then lets it seed and query
 * the store directly and drive sessions against the module. The public constructors all delegate
 * to the private one, which keeps the order: folder, store, settings, module, main form. The
 * helpers open database_ anew on each call, apart from whatever the server module has open.
 */
#include "NetdiskFixture.h"

#include "app/MainModule.h"
#include "store/DatabaseLocation.h"
#include "store/Schema.h"
#include "store/Statements.h"
#include "ui/session/Random.h"

namespace testing_support {

NetdiskFixture::NetdiskFixture(bool withDatabase,
                               const std::function<void(app::ServerConfig&)>& adjust)
    : NetdiskFixture(withDatabase ? std::optional(StoreEngine::Sqlite) : std::nullopt, adjust) {}

NetdiskFixture::NetdiskFixture(StoreEngine engine,
                               const std::function<void(app::ServerConfig&)>& adjust)
    : NetdiskFixture(std::optional(engine), adjust) {}

// No engine: no database at all.
NetdiskFixture::NetdiskFixture(std::optional<StoreEngine> engine,
                               const std::function<void(app::ServerConfig&)>& adjust)
    : root_(std::filesystem::temp_directory_path() / ("nd-fixture-" + ui::randomHex(6))),
      database_(root_ / "db.sqlite3") {
  std::filesystem::create_directories(root_);
  // postgres_ is filled only when the server can be reached; otherwise database_ keeps its file
  // path and the branch below creates the tables there.
  if (engine == StoreEngine::Postgres && !storeUnavailable(*engine)) {
    postgres_.emplace();
    database_ = postgres_->uri();
  } else if (engine) {
    store::createSchema(database_);
  }
  app::ServerConfig config;
  config.root = root_;
  config.database = database_;
  // Runs after the defaults are set, so it can override them. A changed config.database affects
  // only the server module: addUser(), addEntry() and column() still open database_.
  if (adjust) adjust(config);
  serverModule_ = std::make_unique<app::TUniServerModule>(config);
  serverModule_->registerMainForm<forms::TfrmMain>();
}

NetdiskFixture::~NetdiskFixture() {
  // The module goes before the folder it works on is deleted.
  serverModule_.reset();
  std::filesystem::remove_all(root_);
}

void NetdiskFixture::addUser(const std::string& name, const std::string& storedPassword) {
  auto db = store::openStore(database_);
  db->execute(store::sql::kAddAccount, {name, storedPassword});
}

std::int64_t NetdiskFixture::addEntry(const Entry& e) {
  auto db = store::openStore(database_);
  // Eight values fill eleven columns: ?1, ?6 and ?8 are each used twice, once as given and once
  // through casefold() for the matching key column.
  return db->insertReturningKey(
      "INSERT INTO tbFile (FTitleName, FTitleKey, FResName, FPlayURL, FSize, FDate, FType, "
      "FTypeKey, FIsShare, FOwner, FOwnerKey) VALUES (?1, casefold(?1), ?2, ?3, ?4, ?5, ?6, "
      "casefold(?6), ?7, ?8, casefold(?8)) RETURNING FID",
      {e.title, e.resName, e.playUrl, e.size, e.date, e.type, e.shared, e.owner});
}

std::vector<std::string> NetdiskFixture::column(const std::string& sql) {
  auto db = store::openStore(database_);
  std::vector<std::string> out;
  for (const auto& row : db->query(sql).rows) out.push_back(row.at(0).asText());
  return out;
}

std::unique_ptr<ui::TestDriver> NetdiskFixture::openPage(const std::string& clientAddress) {
  return std::make_unique<ui::TestDriver>(*serverModule_, 1280, 800, clientAddress);
}

std::unique_ptr<ui::TestDriver> NetdiskFixture::openPage(const std::string& clientAddress,
                                                         ui::TestBrowser& browser) {
  return std::make_unique<ui::TestDriver>(*serverModule_, 1280, 800, clientAddress, &browser);
}

ui::TestBrowser NetdiskFixture::newBrowser() {
  return ui::TestBrowser{browsers_, ui::BrowserKey{ui::randomHex128()}};
}

forms::TfrmMain& mainPage(ui::TestDriver& driver) {
  return driver.get<forms::TfrmMain>("frmMain");
}

void signInAs(ui::TestDriver& driver, const std::string& user) {
  // Sets the user in the main module, the session's identity and the page, so that all three
  // agree.
  driver.act([&] {
    app::UniMainModule().sUserName = user;
    driver.session().identity().set(user);
    mainPage(driver).showSignedIn(user);
  });
}

// Folders are left out, and the order is unspecified, so sort before comparing lists. A missing
// folder throws.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  return found;
}

}  // namespace testing_support
