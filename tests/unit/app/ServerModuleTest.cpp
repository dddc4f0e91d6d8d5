// The process's server module as sessions reach it: there while it lives, and an error, not a
// dangling reference, once it has gone.
#include "app/ServerModule.h"
#include "store/Schema.h"
#include "ui/session/Random.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

TEST(ServerModule, IsReachedWhileItLivesAndRefusedOnceItHasGone) {
  const fs::path root = fs::temp_directory_path() / ("nd-module-" + ui::randomHex(6));
  fs::create_directories(root);
  store::createSchema(root / "db.sqlite3");
  app::ServerConfig config;
  config.root = root;
  config.database = root / "db.sqlite3";
  {
    std::optional<app::TUniServerModule> module(std::in_place, config);
    EXPECT_EQ(&app::UniServerModule(), &*module);
    module.reset();
    EXPECT_THROW(app::UniServerModule(), std::logic_error);
  }
  fs::remove_all(root);
}

}  // namespace
