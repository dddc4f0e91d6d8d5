#include "MainModule.h"

#include "ui/Session.h"

namespace app {

TUniMainModule::TUniMainModule(std::filesystem::path database) : database_(std::move(database)) {}

void TUniMainModule::UniGUIMainModuleCreate() {}

TUniMainModule& UniMainModule() { return ui::Session::current().module<TUniMainModule>(); }

}  // namespace app
