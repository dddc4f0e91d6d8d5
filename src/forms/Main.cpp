#include "Main.h"

namespace forms {

TfrmMain::TfrmMain(ui::Session& session) : ui::Form(session, "frmMain", Kind::Page) {}

}  // namespace forms
