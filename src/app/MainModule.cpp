#include "MainModule.h"

#include "store/StoreError.h"
#include "ui/session/Session.h"

namespace app {

TUniMainModule::TUniMainModule(std::shared_ptr<store::ConnectionPool> pool)
    : CONN(store::pooledDatabase(std::move(pool))), qryTemp(*CONN) {}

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
