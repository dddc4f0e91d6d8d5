// The session module: what one browser session keeps besides its forms.
#pragma once

#include "ui/Application.h"

#include <filesystem>
#include <string>

namespace app {

class TUniMainModule : public ui::SessionModule {
 public:
  explicit TUniMainModule(std::filesystem::path database);

  // The creation handler: opens the connection; a failure is left for the first statement.
  void UniGUIMainModuleCreate();

  // The signed-in user; empty while nobody is signed in.
  std::string sUserName;

 private:
  std::filesystem::path database_;
};

// The session module of the session whose event runs on this thread.
TUniMainModule& UniMainModule();

}  // namespace app
