// A net disk on a scratch folder: an empty database with the tables, a files folder, and the
// server module over them; sessions are driven without HTTP.
#pragma once

#include "TestStores.h"
#include "app/ServerModule.h"
#include "forms/Main.h"
#include "ui/session/TestDriver.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A catalogue entry to put into the fixture's database.
struct Entry {
  std::string title = {};
  std::string resName = {};
  std::string playUrl = {};
  std::string size = {};
  std::string date = "2020-01-01 00:00:00";
  std::string type = "doc";
  bool shared = true;
  std::string owner = "ann";
};

class NetdiskFixture {
 public:
  // `withDatabase` false leaves the database file missing; `adjust` may change the settings
  // before the server module is made of them.
  explicit NetdiskFixture(bool withDatabase = true,
                          const std::function<void(app::ServerConfig&)>& adjust = {});
  // On `engine`'s store, with the tables. A PostgreSQL store that cannot be reached gets an
  // SQLite file instead, for a test that StoreTest skips before it starts.
  explicit NetdiskFixture(StoreEngine engine,
                          const std::function<void(app::ServerConfig&)>& adjust = {});
  ~NetdiskFixture();

  const std::filesystem::path& root() const { return root_; }
  // The database file, or the PostgreSQL database's URI.
  const std::filesystem::path& database() const { return database_; }
  bool onPostgres() const { return postgres_.has_value(); }
  app::TUniServerModule& serverModule() { return *serverModule_; }

  void addUser(const std::string& name, const std::string& storedPassword);
  std::int64_t addEntry(const Entry& entry);
  // Runs a statement on the fixture's own connection and returns its first column of rows.
  std::vector<std::string> column(const std::string& sql);

  // A new session of a client at `clientAddress` whose page has appeared in a 1280 × 800 window.
  std::unique_ptr<ui::TestDriver> openPage(const std::string& clientAddress = "127.0.0.1");
  // The same, in `browser` (one of newBrowser()'s).
  std::unique_ptr<ui::TestDriver> openPage(const std::string& clientAddress,
                                           ui::TestBrowser& browser);
  // A browser of its own, with a fresh key, whose record lives as long as the fixture.
  ui::TestBrowser newBrowser();

 private:
  NetdiskFixture(std::optional<StoreEngine> engine,
                 const std::function<void(app::ServerConfig&)>& adjust);

  std::filesystem::path root_;
  std::optional<PostgresTestDatabase> postgres_;
  std::filesystem::path database_;
  std::unique_ptr<app::TUniServerModule> serverModule_;
  ui::BrowserHistory browsers_;
};

// The page of a driver's session.
forms::TfrmMain& mainPage(ui::TestDriver& driver);
// Signs a user in as the sign-in dialog does once the password checked out.
void signInAs(ui::TestDriver& driver, const std::string& user);
// The files below `folder` (of a fixture's root), at any depth.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder);

}  // namespace testing_support
