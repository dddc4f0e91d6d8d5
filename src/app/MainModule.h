// The session module: what one browser session keeps besides its forms.
#pragma once

#include "store/Database.h"
#include "store/Query.h"
#include "ui/Application.h"

#include <filesystem>
#include <memory>
#include <string>

namespace app {

class TUniMainModule : public ui::SessionModule {
 public:
  explicit TUniMainModule(std::filesystem::path database);

  // The creation handler: opens the connection; a failure is left for the first statement.
  void UniGUIMainModuleCreate();

  // The session's connection to the store, and its scratch query on it.
  std::unique_ptr<store::Database> CONN;
  store::Query qryTemp;
  // The signed-in user; empty while nobody is signed in.
  std::string sUserName;
};

// The session module of the session whose event runs on this thread.
TUniMainModule& UniMainModule();

}  // namespace app
