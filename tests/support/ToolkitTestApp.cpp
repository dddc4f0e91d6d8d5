/*
 * Builds the one-page application that the toolkit's tests click through. Many of its handlers
 * leave their outcome in a label, mostly lbOut, where a test can look for it. createModule() fails
 * a session's start on request; createMainForm() makes the form and points it at the application's
 * own awaited work, delay and row-count flag. Those belong to the application and are shared by
 * its sessions, so it must outlive the forms, and the pointers must be set before btnAwait or
 * btnDelay is clicked.
 */
#include "ToolkitTestApp.h"

#include "ui/controls/MessageBox.h"
#include "ui/session/Session.h"

#include <stdexcept>

namespace testing_support {

std::size_t CountingRows::rowCount() const {
  // exchange() reads and clears the flag in one step, so a single count fails even when several
  // sessions share it.
  if (failNextCount && failNextCount->exchange(false)) {
    throw std::runtime_error("the rows cannot be counted");
  }
  return 300;
}

std::string CountingRows::text(std::size_t row, std::string_view field) {
  if (field == "FName") {
    std::string name = "row " + std::to_string(row);
    // The size test keeps the unsigned subtraction from wrapping. With nameBytes_ 20, "row 7" (5
    // bytes) gets a space and 14 dots, 20 in all; with nameBytes_ 0 it stays as it is.
    if (name.size() < nameBytes_) name += ' ' + std::string(nameBytes_ - name.size() - 1, '.');
    return name;
  }
  if (field == "FNum") return std::to_string(row * 10);
  return {};
}

TestDialog::TestDialog(ui::Session& session) : ui::Form(session, "frmTestDialog", Kind::Dialog) {
  setCaption("Dialog");
  setClientSize(240, 100);
  lbDialog.setBounds(20, 20, 200, 20);
  lbDialog.setCaption("in dialog");
}

TestForm::TestForm(ui::Session& session) : ui::Form(session, "frmTest", Kind::Page) {
  session.identity().set("tester");  // uploads are taken only from a signed-in session
  setMinWidth(600);
  setClientSize(800, 600);
  lbOut.setBounds(10, 10, 300, 20);
  lbOut.setCaption("ready");
  edName.setBounds(10, 40, 200, 24);
  edName.setPrompt("your name");
  auto place = [](ui::Button& b, int left, ui::Text caption) {
    b.setBounds(left, 72, 80, 28);
    b.setCaption(std::move(caption));
  };
  // Steps of 90 leave a gap of 10 between buttons 80 wide.
  place(btnGo, 10, "Go");
  place(btnAsk, 100, "Ask");
  place(btnStart, 190, "Start");
  place(btnFail, 280, "Fail");
  place(btnDialog, 370, "Dialog");
  place(btnUpload, 460, "Upload");
  place(btnExit, 550, "Exit");
  lbTicks.setBounds(10, 110, 100, 20);
  lbTicks.setCaption("0");
  tmTick.setInterval(100);
  tmTick.setEnabled(false);
  upTest.setTitle("Upload a file");
  grid.setBounds(10, 140, 400, 300);
  grid.setColumns({{.field = "FName", .title = "Name", .width = 200},
                   {.field = "FNum", .title = "Number", .width = 100}});
  grid.setData(&rows_);

  btnGo.onClick = [this](ui::Component&) { lbOut.setCaption("Hello, " + edName.text()); };
  btnAsk.onClick = [this](ui::Component&) {
    ui::confirm(*this, "Proceed?", [this](ui::Component&, ui::ModalResult r) {
      // Any result but Yes is written as No.
      lbOut.setCaption(r == ui::ModalResult::Yes ? "answer: Yes" : "answer: No");
    });
  };
  btnStart.onClick = [this](ui::Component&) {
    // The tag counts the ticks, so a click while the timer still runs starts the count again from
    // 0.
    tmTick.setTag(0);
    lbTicks.setCaption("0");
    tmTick.setEnabled(true);
  };
  tmTick.setLight(true);
  tmTick.onTimer = [this](ui::Component&) {
    tmTick.setTag(tmTick.tag() + 1);
    lbTicks.setCaption(std::to_string(tmTick.tag()));
    // The timer stops itself at the fifth tick, leaving lbTicks at 5.
    if (tmTick.tag() >= 5) tmTick.setEnabled(false);
  };
  btnFail.onClick = [](ui::Component&) { throw std::runtime_error("boom"); };
  btnDialog.onClick = [this](ui::Component&) {
    // `this->session()`, because plain `session` names the constructor's parameter here, which the
    // lambda does not capture.
    auto& dialog = this->session().form<TestDialog>();
    // Set before showModal(), so that the handler is in place for the first activation.
    dialog.onActivate = [this](ui::Component&) { lbOut.setCaption("dialog active"); };
    dialog.showModal();
  };
  btnUpload.onClick = [this](ui::Component&) { upTest.execute(); };
  upTest.onCompleted = [this](ui::FileUpload&, const ui::UploadedFile& file) {
    lbOut.setCaption("uploaded " + file.clientName + " " + std::to_string(file.size));
  };
  btnExit.onClick = [this](ui::Component&) { this->session().terminate("bye"); };
  grid.onCellClick = [this](ui::Grid&, std::size_t row, const std::string& field) {
    lbOut.setCaption("cell " + std::to_string(row) + " " + field);
  };
  place(btnAwait, 640, "Await");
  btnAwait.onClick = [this](ui::Component&) {
    lbTicks.setCaption("awaiting");
    this->session().await(*awaited,
                          [this] { lbOut.setCaption("resumed " + std::to_string(++resumes_)); });
  };
  place(btnDelay, 640, "Delay");
  // place() puts its button at top 72, so the move to another row must come after it.
  btnDelay.setTop(104);
  place(btnLongNames, 640, "Long names");
  btnLongNames.setTop(140);
  btnLongNames.onClick = [this](ui::Component&) {
    // The new length comes first, so that rows read after the reset are the long ones: "row 299"
    // gets a space and 16376 dots, 16384 bytes in all.
    rows_.lengthenNames(kLongNameBytes);
    grid.rowsReset();
  };
  place(btnReload, 550, "Reload");
  btnReload.setTop(104);
  btnReload.onClick = [this](ui::Component&) { grid.rowsReset(); };
  btnDelay.onClick = [this](ui::Component&) {
    this->session().awaitDelay(*awaitedDelay, [this] { lbOut.setCaption("delayed"); });
  };
  place(btnSignIn, 640, "Sign in");
  btnSignIn.setTop(176);
  btnSignIn.onClick = [this](ui::Component&) { this->session().identity().set(edName.text()); };
}

namespace {

// The toolkit's own pages carry the message and a link back to the application.
std::string pageTemplate(const std::string& lead) {
  return std::string("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body>\n") +
         lead + "<p>[###message###]</p>\n<p><a href=\"[###url###]\">" + kPageLinkText +
         "</a></p>\n</body>\n</html>\n";
}

}  // namespace

ToolkitTestApp::ToolkitTestApp(std::filesystem::path cacheRoot) {
  settings_.title = "toolkit test";
  settings_.loadingMessage = "Loading the test form...";
  settings_.unavailableMessage = "The test server has stopped; reload the page";
  settings_.invalidSessionMessage = kInvalidSessionText;
  settings_.terminateMessage = "The test session has ended";
  // Only this page has a lead; the other two share one template and differ just in the message put
  // into it.
  settings_.exceptionTemplate = pageTemplate(std::string("<p>") + kFailedStartText + "</p>\n");
  settings_.invalidSessionTemplate = pageTemplate({});
  settings_.terminateTemplate = pageTemplate({});
  settings_.cacheRoot = std::move(cacheRoot);
}

void ToolkitTestApp::failStartsWith(std::string text) {
  std::lock_guard lock(failMutex_);
  // An empty text lets later sessions start again.
  failStartWith_ = std::move(text);
}

std::unique_ptr<ui::SessionModule> ToolkitTestApp::createModule(ui::Session&) const {
  // Held while the text is tested and copied into the exception, as failStartsWith() may replace
  // it from another thread.
  std::lock_guard lock(failMutex_);
  if (!failStartWith_.empty()) throw std::runtime_error(failStartWith_);
  return std::make_unique<ui::SessionModule>();
}

ui::Form& ToolkitTestApp::createMainForm(ui::Session& session) const {
  auto& form = session.form<TestForm>();
  form.awaited = &awaited;
  form.awaitedDelay = &awaitedDelay;
  form.rows().failNextCount = &failNextRowCount_;
  return form;
}

ui::PublishedAssets toolkitAssets(const std::filesystem::path& folder) {
  return {folder, {}, {"favicon.ico"}};
}

}  // namespace testing_support
