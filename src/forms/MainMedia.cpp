#include "Main.h"

namespace forms {

void TfrmMain::designMedia() {}

}  // namespace forms
