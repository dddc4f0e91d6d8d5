// The editor of a video-on-demand entry: its name and its play address, for a new entry or
// the page's current one.
//
// Built inside an event of its session, as every form is (see Main.h). Reaches the server
// module's media server address, the session module (the scratch query, the signed-in user) and
// the page's list, through the page's calls.
#pragma once

#include "ui/Form.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit.h"
#include "ui/controls/Label.h"

#include <string>

namespace forms {

class TfrmPlayUrlEd : public ui::Form {
 public:
  explicit TfrmPlayUrlEd(ui::Session& session);

  // Show the editor, modal: for a new entry, or for the page's current entry with its name and
  // play address.
  void addNew();
  void editEntry(const std::string& title, const std::string& playUrl);

  // "ADD" saves a new entry into the page's list, "MOD" the page's current entry.
  std::string sMode;

  // Members in tab order: the address field comes before the name field above it.
  ui::Edit edPlayURL{*this, "edPlayURL"};
  ui::Label UniLabel1{*this, "UniLabel1"};
  ui::Edit edVideoName{*this, "edVideoName"};
  ui::Label UniLabel2{*this, "UniLabel2"};
  ui::BitButton UniBitBtn1{*this, "UniBitBtn1"};
  ui::BitButton UniBitBtn2{*this, "UniBitBtn2"};

 private:
  void design();
  void UniBitBtn1Click();
  void addEntry();
  void updateCurrentEntry();
  void UniFormClose();
};

}  // namespace forms
