// A small application for testing the toolkit itself: one page with a label, an edit,
// buttons, a timer, a question, a dialog, a grid and an upload.
#pragma once

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/PublishedAssets.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit.h"
#include "ui/controls/FileUpload.h"
#include "ui/controls/Grid.h"
#include "ui/controls/Label.h"
#include "ui/controls/Timer.h"
#include "ui/session/Session.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

namespace testing_support {

// Texts of the pages the toolkit writes itself for the test application: the invalid-session
// page, the link every such page ends with, and the lead of the page of a session that failed.
inline constexpr const char* kInvalidSessionText = "This page has ended";
inline constexpr const char* kPageLinkText = "Open the test form again";
inline constexpr const char* kFailedStartText = "The test application could not start:";

// Rows "row 0" … "row 299" with a number each; once lengthened, each name is "row N " and
// dots up to that many bytes.
class CountingRows : public ui::GridData {
 public:
  bool isOpen() const override { return true; }
  // 300; throws, once, when failNextCount holds true.
  std::size_t rowCount() const override;
  std::atomic<bool>* failNextCount = nullptr;
  std::string text(std::size_t row, std::string_view field) override;
  std::optional<std::size_t> currentRow() const override { return current_; }
  void moveTo(std::size_t row) override { current_ = row; }
  void lengthenNames(std::size_t bytes) { nameBytes_ = bytes; }
  void rowsSent() override { ++answered_; }
  // The answers that carried what the grid sent.
  int answered() const { return answered_; }

 private:
  std::size_t current_ = 0;
  std::size_t nameBytes_ = 0;
  int answered_ = 0;
};

class TestDialog : public ui::Form {
 public:
  explicit TestDialog(ui::Session& session);
  ui::Label lbDialog{*this, "lbDialog"};
};

class TestForm : public ui::Form {
 public:
  explicit TestForm(ui::Session& session);

  ui::Label lbOut{*this, "lbOut"};
  ui::Edit edName{*this, "edName"};
  ui::BitButton btnGo{*this, "btnGo"};
  ui::BitButton btnAsk{*this, "btnAsk"};
  ui::BitButton btnStart{*this, "btnStart"};
  ui::Label lbTicks{*this, "lbTicks"};
  ui::Timer tmTick{*this, "tmTick"};
  ui::BitButton btnFail{*this, "btnFail"};
  ui::BitButton btnDialog{*this, "btnDialog"};
  ui::BitButton btnUpload{*this, "btnUpload"};
  ui::FileUpload upTest{*this, "upTest"};
  ui::BitButton btnExit{*this, "btnExit"};
  ui::Grid grid{*this, "grid"};
  // Makes every name of the grid's rows kLongNameBytes long.
  ui::BitButton btnLongNames{*this, "btnLongNames"};
  static constexpr std::size_t kLongNameBytes = 16 * 1024;
  // Lists the grid's rows anew, as a reopened list does.
  ui::BitButton btnReload{*this, "btnReload"};
  // Awaits the application's `awaited` work, then writes "resumed <how often>" into lbOut.
  ui::BitButton btnAwait{*this, "btnAwait"};

  // Awaits a delay of the application's `awaitedDelay`, then writes "delayed" into lbOut.
  ui::BitButton btnDelay{*this, "btnDelay"};
  // Signs the session in as the name in edName (an empty one signs it out).
  ui::BitButton btnSignIn{*this, "btnSignIn"};

  // What btnAwait and btnDelay await: ToolkitTestApp::awaited and awaitedDelay.
  const std::function<bool(ui::Session::Done)>* awaited = nullptr;
  const std::chrono::milliseconds* awaitedDelay = nullptr;
  const CountingRows& rows() const { return rows_; }
  CountingRows& rows() { return rows_; }

 private:
  CountingRows rows_;
  int resumes_ = 0;
};

class ToolkitTestApp : public ui::Application {
 public:
  explicit ToolkitTestApp(std::filesystem::path cacheRoot);
  const ui::Settings& settings() const override { return settings_; }
  ui::Settings& settings() { return settings_; }
  std::unique_ptr<ui::SessionModule> createModule(ui::Session& session) const override;
  ui::Form& createMainForm(ui::Session& session) const override;

  // Makes the sessions that start from now on fail with this text; any thread.
  void failStartsWith(std::string text);
  // Makes the next count of a page's grid rows fail, once: a failure that no handler meets, as
  // the answer is written; any thread.
  void failNextRowCount() { failNextRowCount_ = true; }
  // What the page's btnAwait awaits: starts work that calls its Done when finished.
  std::function<bool(ui::Session::Done)> awaited;
  // How long the page's btnDelay holds its answer.
  std::chrono::milliseconds awaitedDelay{1};

 private:
  ui::Settings settings_;
  mutable std::mutex failMutex_;
  std::string failStartWith_;
  mutable std::atomic<bool> failNextRowCount_ = false;
};

// What a server of the test application publishes from `folder` (the build folder): the
// toolkit's client/ and the icon that its pages link (ui::Settings::favicon).
ui::PublishedAssets toolkitAssets(const std::filesystem::path& folder);

}  // namespace testing_support
