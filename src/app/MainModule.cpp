#include "MainModule.h"

#include "store/SqliteDatabase.h"
#include "store/StoreError.h"
#include "ui/Session.h"

namespace app {

TUniMainModule::TUniMainModule(std::filesystem::path database)
    : CONN(store::openSqlite(database)), qryTemp(*CONN) {}

void TUniMainModule::UniGUIMainModuleCreate() {
  try {
    CONN->open();
  } catch (const store::StoreError&) {
    // Left for the first statement, which opens again and reports the store's error.
  }
}

TUniMainModule& UniMainModule() {
  return ui::Session::current().module<TUniMainModule>();
}

}  // namespace app
