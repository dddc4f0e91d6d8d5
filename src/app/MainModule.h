// The session module: what one browser session keeps besides its forms.
#pragma once

#include "store/ConnectionPool.h"
#include "store/Database.h"
#include "store/Query.h"
#include "ui/Application.h"

#include <memory>
#include <string>

namespace app {

class TUniMainModule : public ui::SessionModule {
 public:
  explicit TUniMainModule(std::shared_ptr<store::ConnectionPool> pool);

  // The creation handler: opens the connection; a failure is left for the first statement.
  void UniGUIMainModuleCreate();

  // The session's connection to the store, and its scratch query on it. Each statement runs on
  // a connection of the process's pool, so an idle session holds none.
  std::unique_ptr<store::Database> CONN;
  store::Query qryTemp;
  // The signed-in user; empty while nobody is signed in.
  std::string sUserName;
};

// The session module of the session whose event runs on this thread, found through
// ui::Session::current(): valid in the forms' constructors and handlers, which run inside the
// session's events on the workers; throws std::logic_error on any other thread (the hashing pool's
// work, an I/O thread) and outside an event.
TUniMainModule& UniMainModule();

}  // namespace app
