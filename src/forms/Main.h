// The file list page.
#pragma once

#include "ui/Form.h"

namespace forms {

class TfrmMain : public ui::Form {
 public:
  explicit TfrmMain(ui::Session& session);
};

}  // namespace forms
