// The toolkit driven without HTTP: forms, events, questions, timers, dialogs, uploads, errors.
#include "ToolkitTestApp.h"

#include "base/Log.h"
#include "ui/controls/Image.h"
#include "ui/session/Pages.h"
#include "ui/session/TaskPool.h"
#include "ui/session/TestDriver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace {

using testing_support::TestDialog;
using testing_support::TestForm;
using testing_support::ToolkitTestApp;
using ui::TestDriver;

// Drives a small test form through TestDriver, which plays the browser's part: it sends events
// into a session and keeps the operations of the last answer, the open questions, the error boxes
// and the requested delays. Tests compare the state of the controls on the server with the
// operations sent to the page, since either can be wrong alone. Changes made from code go through
// act(), which lets their operations be read from lastOps() afterwards. Each test has its own
// scratch folder and application, and the driver is a local, so leaving its scope ends the
// session.
class ToolkitSession : public ::testing::Test {
 protected:
  // Must stay above app_, whose cache folder is built from it. The test's name in the path keeps
  // tests that run side by side apart.
  std::filesystem::path scratch_ =
      std::filesystem::temp_directory_path() /
      ("nd-toolkit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ToolkitTestApp app_{scratch_ / "cache"};

  // Drivers are locals of the test body, so their sessions are gone by the time the folder is
  // removed.
  void TearDown() override { std::filesystem::remove_all(scratch_); }
  std::string caption(TestDriver& d, std::string_view name) {
    return std::string(d.get<ui::Label>(name).caption());
  }
};

TEST_F(ToolkitSession, TypingAndClickingChangeTheLabel) {
  TestDriver d(app_);
  EXPECT_EQ(caption(d, "lbOut"), "ready");
  d.type("edName", "Ann");
  d.click("btnGo");
  EXPECT_EQ(caption(d, "lbOut"), "Hello, Ann");
  // The answer carries the changed caption only, as a property change of the label.
  const auto& ops = d.lastOps();
  // Exactly one operation: properties that did not change, and controls that were not touched,
  // must not be sent.
  ASSERT_EQ(ops.size(), 1U);
  EXPECT_EQ(ops[0]["op"], "set");
  EXPECT_EQ(ops[0]["p"], (ui::Json{{"caption", "Hello, Ann"}}));
}

// A handler of one pointer lives in its slot and a larger one on the heap; both run, and a
// handler set again, or cleared, replaces the one before.
TEST_F(ToolkitSession, HandlersOfEverySizeRunAndTheLastOneSetWins) {
  TestDriver d(app_);
  std::vector<std::string> heard;
  const std::string longer = "a capture larger than a pointer";
  auto& button = d.get<ui::BitButton>("btnGo");
  // A reference and a string held by value are larger than a pointer; the next handler captures a
  // single reference. Together they exercise both ways of storing a handler.
  button.onClick = [&heard, longer](ui::Component&) { heard.push_back(longer); };
  d.click("btnGo");
  button.onClick = [&heard](ui::Component& sender) { heard.push_back(sender.name()); };
  d.click("btnGo");
  button.onClick = nullptr;
  d.click("btnGo");
  EXPECT_EQ(heard, (std::vector<std::string>{longer, "btnGo"}));
  // The form's own click handler was replaced by the first assignment, so it never wrote its
  // greeting.
  EXPECT_EQ(caption(d, "lbOut"), "ready");
}

TEST_F(ToolkitSession, QuestionCallbackRunsOnceWithTheAnswer) {
  for (auto [answer, expected] : {std::pair{ui::ModalResult::Yes, "answer: Yes"},
                                  std::pair{ui::ModalResult::No, "answer: No"}}) {
    TestDriver d(app_);
    d.click("btnAsk");
    EXPECT_EQ(caption(d, "lbOut"), "ready") << "asking must not block or answer by itself";
    ASSERT_EQ(d.questions(), std::vector<std::string>{"Proceed?"});
    // The id is taken while the question is open, because it is needed for the replay after the
    // box has gone.
    auto boxId = d.session().questions().front()->id();
    d.answer(answer);
    EXPECT_EQ(caption(d, "lbOut"), expected);
    EXPECT_TRUE(d.questions().empty());
    // The same answer again (a replayed click) finds no question and changes nothing.
    d.get<ui::Label>("lbOut").setCaption("ready");
    // The caption was put back to "ready" first, so a second run of the callback would show.
    d.send({ui::Event{.type = "answer", .id = boxId, .text = "Yes"}});
    EXPECT_EQ(caption(d, "lbOut"), "ready");
  }
}

TEST_F(ToolkitSession, AnythingButYesIsNo) {
  TestDriver d(app_);
  d.click("btnAsk");
  d.send({ui::Event{.type = "answer", .id = d.session().questions().front()->id(), .text = "?"}});
  EXPECT_EQ(caption(d, "lbOut"), "answer: No");
}

TEST_F(ToolkitSession, TimerTicksOnlyWhileEnabled) {
  TestDriver d(app_);
  EXPECT_FALSE(d.tick("tmTick"));
  d.click("btnStart");
  // The form stops its own timer after the fifth tick, which ends the loop below; a timer that
  // never stopped would keep it running forever.
  int ticks = 0;
  while (d.tick("tmTick")) ++ticks;
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(caption(d, "lbTicks"), "5");
  // A tick that arrives after the timer stopped (already on its way) runs nothing.
  d.send({ui::Event{.type = "timer", .id = d.find("tmTick").id()}});
  EXPECT_EQ(caption(d, "lbTicks"), "5");
}

TEST_F(ToolkitSession, AnErrorBoxIsLoggedWithTheControlAndEventThatRaisedIt) {
  std::vector<std::string> lines;
  // Declared after lines, which its callback writes to, so the capture ends before the vector is
  // destroyed.
  const base::LogCapture capture([&](const std::string& line) { lines.push_back(line); });
  TestDriver d(app_);
  d.click("btnFail");
  ASSERT_EQ(lines.size(), 1U);
  // The comparison covers the end of the line, leaving open what precedes the level.
  EXPECT_TRUE(lines[0].ends_with(
      " level=error event=error_box client=127.0.0.1 where=\"frmTest.btnFail click\" message=boom"))
      << lines[0];
}

TEST_F(ToolkitSession, EnablingATimerRestartsItsCountdown) {
  TestDriver d(app_);
  // Reads the value the page is given along with the timer. It must differ after each start, or a
  // page could not tell a restarted timer from one already counting.
  auto gen = [&] { return d.get<ui::Timer>("tmTick").describe(ui::kAllProps)["gen"]; };
  auto before = gen();
  d.click("btnStart");
  EXPECT_NE(gen(), before);
}

TEST_F(ToolkitSession, HandlerErrorShowsErrorBoxAndSessionGoesOn) {
  TestDriver d(app_);
  d.click("btnFail");
  EXPECT_EQ(d.errors(), std::vector<std::string>{"boom"});
  d.type("edName", "Bo");
  d.click("btnGo");
  EXPECT_EQ(caption(d, "lbOut"), "Hello, Bo");
}

TEST_F(ToolkitSession, DialogAppearsActivatesAndIsDiscardedOnClose) {
  TestDriver d(app_);
  d.click("btnDialog");
  EXPECT_EQ(caption(d, "lbOut"), "dialog active") << "activation follows the dialog's appearance";
  // existingForm does not create a form: it gives null when none is open, which the check after
  // closing relies on.
  auto* first = d.session().existingForm<TestDialog>();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->modal());
  // Copied now, since closing destroys the dialog and first must not be used afterwards.
  auto firstId = first->id();
  d.closeDialog("frmTestDialog");
  EXPECT_EQ(d.session().existingForm<TestDialog>(), nullptr);
  bool removed = false;
  for (const auto& op : d.lastOps()) removed |= op["op"] == "remove" && op["id"] == firstId;
  EXPECT_TRUE(removed);
  // Opened again, it starts from its design as a new instance.
  d.click("btnDialog");
  EXPECT_NE(d.session().existingForm<TestDialog>()->id(), firstId);
}

TEST_F(ToolkitSession, ControlMovedOntoADialogGoesHomeWhenTheDialogCloses) {
  TestDriver d(app_);
  d.click("btnDialog");
  auto& form = d.get<TestForm>("frmTest");
  auto& dialog = *d.session().existingForm<TestDialog>();
  // The label changes its parent but still belongs to the main form, so the dialog's end must not
  // take it along.
  form.lbTicks.setParent(dialog);
  d.closeDialog("frmTestDialog");
  EXPECT_EQ(form.lbTicks.parent(), &form);
  ui::Json move;
  // Picks out the label's own property change. Without the new parent in it, the label's element
  // would vanish from the page together with the dialog.
  for (const auto& op : d.lastOps()) {
    if (op["op"] == "set" && op["id"] == form.lbTicks.id()) move = op["p"];
  }
  EXPECT_EQ(move.value("parent", 0U), form.id()) << "the browser moves it before the removal";
}

TEST_F(ToolkitSession, SessionEndsWhileAControlLiesOnAnotherForm) {
  TestDriver d(app_);
  d.click("btnDialog");
  auto& form = d.get<TestForm>("frmTest");
  // The test has no expectation after this: what it exercises is the destruction of d at the
  // closing brace.
  form.lbTicks.setParent(*d.session().existingForm<TestDialog>());
  // Destroying the session now frees the dialog first; the moved label must not point at it.
}

TEST_F(ToolkitSession, UploadCompletesWithNameSizeAndACacheFile) {
  TestDriver d(app_);
  auto source = scratch_ / "source.txt";
  // An output stream does not create missing folders, so without this the source file would
  // silently not be written.
  std::filesystem::create_directories(scratch_);
  std::ofstream(source) << "hello world";
  d.click("btnUpload");
  EXPECT_EQ(d.lastOps().back()["op"], "upload");
  d.upload("upTest", source, "报告.txt");
  // The reported name is the one the upload carried, not source.txt, and 11 is the byte count of
  // "hello world".
  EXPECT_EQ(caption(d, "lbOut"), "uploaded 报告.txt 11");
  auto cache = d.session().cachePath();
  EXPECT_FALSE(std::filesystem::is_empty(cache));
}

TEST_F(ToolkitSession, EndingTheSessionRemovesItsCacheFolder) {
  std::filesystem::path cache;
  {
    TestDriver d(app_);
    // The path is copied out of the scope so that it can still be checked after the driver and its
    // session are gone.
    cache = d.session().cacheFolder();
    ASSERT_TRUE(std::filesystem::exists(cache));
    d.click("btnExit");
    // Leaving is answered with a whole page; the assertion guards the dereferences that follow.
    ASSERT_TRUE(d.page());
    EXPECT_NE(d.page()->find("bye"), std::string::npos);
    EXPECT_NE(d.page()->find(testing_support::kPageLinkText), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(ToolkitSession, EndingTheSessionDropsOpenQuestions) {
  bool ran = false;
  {
    // The question stays open when the scope ends. ran is declared outside because the callback
    // refers to it and must not be called during destruction either.
    TestDriver d(app_);
    ui::confirm(d.get<TestForm>("frmTest"), "?",
                [&](ui::Component&, ui::ModalResult) { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST_F(ToolkitSession, GridSendsAWindowOfRowsAndMoreOnDemand) {
  TestDriver d(app_);
  d.clickCell("grid", 7, "FName");
  EXPECT_EQ(caption(d, "lbOut"), "cell 7 FName");
  EXPECT_EQ(d.get<ui::Grid>("grid").data()->currentRow(), 7U);

  auto& grid = d.get<ui::Grid>("grid");
  // The grid has 300 rows, so a request for 1000 from row 250 yields rows 250 to 299: 50 rows, the
  // last at index 49.
  d.send({ui::Event{.type = "rows", .id = grid.id(), .row = 250, .count = 1000}});
  const auto& op = d.lastOps().back();
  ASSERT_EQ(op["op"], "rows");
  EXPECT_EQ(op["from"], 250);
  EXPECT_EQ(op["cells"].size(), 50U) << "cut at the last row";
  EXPECT_EQ(op["cells"][49][0], "row 299");

  d.act([&] { grid.rowsReset(); });
  const auto& reset = d.lastOps().back();
  ASSERT_EQ(reset["op"], "rows");
  EXPECT_EQ(reset["from"], 0);
  // The whole rows that fit in 300 pixels, rounded down by the integer division, plus two, and all
  // of that doubled.
  EXPECT_EQ(reset["cells"].size(), 2 * (300 / ui::Grid::kRowHeight + 2))
      << "the rows a 300-pixel grid shows, and as many again";
}

// 300 rows of 16 KiB names are 4.8 MB: every answer stays within the bound on the bytes of its
// rows, and the page, asking again from the first row it lacks, gets them all.
TEST_F(ToolkitSession, LongNamesComeInAnswersOfBoundedSizeUntilThePageHoldsEveryRow) {
  TestDriver d(app_);
  auto& grid = d.get<ui::Grid>("grid");
  constexpr std::size_t kSlack = 1024;  // the answer's own text around the rows
  // Plays the page's memory, keyed by row number, so that gaps show up and repeated rows do not
  // count twice.
  std::map<std::size_t, std::string> held;
  std::optional<ui::Json> version;
  // Checks one answer against the size bound, stores its rows and returns how many came. The first
  // version seen is kept as the reference, because a new one would make the page discard what it
  // holds.
  auto take = [&] {
    const std::string text = ui::toJsonText(d.lastOps());
    EXPECT_LE(text.size(), ui::Grid::kMaxRowBytesPerAnswer + kSlack);
    std::size_t rows = 0;
    for (const auto& op : d.lastOps()) {
      if (op["op"] != "rows" || op["id"] != grid.id()) continue;
      if (!version) version = op["version"];
      EXPECT_EQ(op["version"], *version) << "the page drops none of the rows it holds";
      for (std::size_t i = 0; i < op["cells"].size(); ++i) {
        held[op["from"].get<std::size_t>() + i] = op["cells"][i][0].get<std::string>();
        ++rows;
      }
    }
    return rows;
  };
  d.click("btnLongNames");
  EXPECT_GT(take(), 0U) << "the rows that fit of the window the page shows";
  // Each answer must bring at least one row, so 300 requests are enough; the limit keeps a faulty
  // grid from looping forever.
  for (int asked = 0; held.size() < 300 && asked < 300; ++asked) {
    // Asks from the first gap rather than from the number of rows held, since an answer may stop
    // anywhere within the requested window.
    std::size_t from = 0;
    while (held.contains(from)) ++from;
    const int answered = d.get<TestForm>("frmTest").rows().answered();
    d.send({ui::Event{
        .type = "rows", .id = grid.id(), .row = static_cast<std::int64_t>(from), .count = 500}});
    ASSERT_GT(take(), 0U) << "every answer brings rows";
    EXPECT_EQ(d.get<TestForm>("frmTest").rows().answered(), answered + 1)
        << "the data may let go of what it read for the answer";
  }
  ASSERT_EQ(held.size(), 300U);
  for (const auto& [row, name] : held) {
    EXPECT_EQ(name.size(), TestForm::kLongNameBytes);
    // The space after the number matters: without it, row 1 would also accept a name starting with
    // "row 12".
    EXPECT_TRUE(name.starts_with("row " + std::to_string(row) + " ")) << row;
  }
}

// Only the design's literal address is the one copy every session shares; an address the program
// makes while it runs is the control's own, freed with it, so that such addresses never pile up.
TEST_F(ToolkitSession, PictureAddressesMadeWhileRunningAreTheControlsOwn) {
  TestDriver d(app_);
  d.act([&] {
    ui::Image image(d.get<ui::Label>("lbOut"), "imgPicture");
    image.setPicture("images/cloud.png");
    EXPECT_TRUE(image.picture().shared());
    // The concatenation makes a std::string at run time, unlike the literal above, so the image
    // has to keep its own copy.
    image.setPicture("images/user-" + std::to_string(42) + ".png");
    EXPECT_FALSE(image.picture().shared());
    EXPECT_EQ(image.picture().view(), "images/user-42.png");
  });
  auto& button = d.get<ui::BitButton>("btnGo");
  d.act([&] { button.setGlyph("images/go-" + std::string("now") + ".png"); });
  EXPECT_FALSE(button.glyph().shared());
  EXPECT_EQ(d.lastOps().back()["p"]["glyph"], "images/go-now.png");
  // Going back to a literal must give up the private copy and use the shared one again.
  d.act([&] { button.setGlyph("images/go.png"); });
  EXPECT_TRUE(button.glyph().shared());
}

// Sessions of one design share their controls' properties until one changes them: the change
// is that session's alone, its answer carries it, and a session that ends leaves the others'
// properties as they were.
TEST_F(ToolkitSession, AControlsChangedPropertiesAreItsSessionsAlone) {
  TestDriver mine(app_);
  // Held by pointer so that this session can be ended in the middle of the test while the other
  // goes on.
  auto theirs = std::make_unique<TestDriver>(app_);
  auto& label = mine.get<ui::Label>("lbOut");
  const auto& other = theirs->get<ui::Label>("lbOut");
  const int left = other.left(), width = other.width();
  mine.act([&] {
    label.setLeft(left + 7);
    label.setVisible(false);
    label.setFontSize(20);
  });
  // One operation with just the three changed properties. The font size is given in points: 20
  // points at 96 pixels to 72 points is 80/3, about 26.67 pixels.
  EXPECT_EQ(mine.lastOps().back()["p"],
            (ui::Json{{"left", left + 7}, {"visible", false}, {"font", {{"px", 80.0 / 3.0}}}}));
  EXPECT_EQ(other.left(), left);
  EXPECT_TRUE(other.visible());
  EXPECT_EQ(other.font(), label.owner().font());
  theirs.reset();
  EXPECT_EQ(label.left(), left + 7);
  EXPECT_EQ(label.width(), width);
  EXPECT_FALSE(label.visible());
  mine.act([&] { label.setLeft(left); });
  EXPECT_EQ(label.left(), left);
  // Returning to the design's value is still a change for the page, which shows left + 7, so it
  // has to be sent.
  EXPECT_EQ(mine.lastOps().back()["p"], (ui::Json{{"left", left}}));
}

TEST_F(ToolkitSession, EventsForHiddenOrUnknownControlsAreIgnored) {
  TestDriver d(app_);
  d.get<ui::Button>("btnGo").setVisible(false);
  // Neither a click on a hidden button nor one with an id that no control has may run a handler or
  // raise an error box.
  d.send({ui::Event{.type = "click", .id = d.find("btnGo").id()},
          ui::Event{.type = "click", .id = 99999}});
  EXPECT_EQ(caption(d, "lbOut"), "ready");
  EXPECT_TRUE(d.errors().empty());
}

// Awaited work that another thread finishes, as a pool's would.
struct WorkOnAThread {
  std::vector<std::thread> threads;
  // Destroying a std::thread that is still joinable terminates the program, so all are joined
  // here.
  ~WorkOnAThread() {
    for (auto& t : threads) t.join();
  }
  // The function captures this, so it must not be called once this object is gone. It returns true
  // to say that the work was accepted, and calls done from the new thread.
  std::function<bool(ui::Session::Done)> finishing() {
    return [this](ui::Session::Done done) {
      threads.emplace_back(std::move(done));
      return true;
    };
  }
};

TEST_F(ToolkitSession, AnAwaitingRequestAnswersBothHalvesAndRunsItsLaterEventsAfterwards) {
  WorkOnAThread work;
  app_.awaited = work.finishing();
  TestDriver d(app_);
  auto id = [&](std::string_view name) { return d.find(name).id(); };
  // Three events travel in one request. The last two must wait for the await to finish; were the
  // button handled first, the resumed text would overwrite the greeting.
  d.send({{.type = "click", .id = id("btnAwait")},
          {.type = "change", .id = id("edName"), .text = "Ann"},
          {.type = "click", .id = id("btnGo")}});
  EXPECT_EQ(caption(d, "lbOut"), "Hello, Ann") << "the click after the await ran after it";
  EXPECT_EQ(caption(d, "lbTicks"), "awaiting");
  std::set<std::string> captions;
  for (const auto& op : d.lastOps()) {
    if (op["op"] == "set" && op["p"].contains("caption")) captions.insert(op["p"]["caption"]);
  }
  // The label's text from the resumed half is missing because "Hello, Ann" replaced it before the
  // answer was built: an answer carries final values, not each step.
  EXPECT_EQ(captions, (std::set<std::string>{"awaiting", "Hello, Ann"}))
      << "one answer carries the changes of both halves";
  d.click("btnAwait");
  EXPECT_EQ(caption(d, "lbOut"), "resumed 2");
}

TEST_F(ToolkitSession, WorkThatIsRefusedOrFailsRunsNoContinuation) {
  std::promise<void> release;
  std::promise<void> blocking;
  // Taken here: the pool's task may still be starting its wait when the test's end has
  // released it.
  std::future<void> released = release.get_future();
  // One worker and no queue: once the worker is busy, further work is refused instead of waiting.
  ui::TaskPool pool(1, 0);
  ASSERT_TRUE(pool.submit([&] {
    blocking.set_value();
    released.wait();
  }));
  // Waits until the worker is really inside the task. Otherwise the refusal below would depend on
  // timing.
  blocking.get_future().wait();
  TestDriver d(app_);
  bool ran = false;
  d.act([&] {
    EXPECT_FALSE(d.session().awaitOn(
        pool, [] {}, [&] { ran = true; }))
        << "the queue is full";
  });
  EXPECT_FALSE(ran);
  release.set_value();

  ui::TaskPool free(1, 4);
  std::thread::id worker;
  d.act([&] {
    d.session().awaitOn(
        free, [&] { worker = std::this_thread::get_id(); }, [&] { ran = true; });
  });
  // ran is already true when act returns, so the driver sees awaited work through to its
  // continuation.
  EXPECT_TRUE(ran);
  EXPECT_NE(worker, std::this_thread::get_id()) << "the work ran on the pool";
  ran = false;
  d.act([&] {
    // An exception thrown on the pool's thread must reach the session as an error box, and the
    // continuation, which would rely on a result, must not run.
    d.session().awaitOn(
        free, [] { throw std::runtime_error("no memory for the hash"); }, [&] { ran = true; });
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(d.errors(), std::vector<std::string>{"no memory for the hash"});
}

TEST_F(ToolkitSession, AnAwaitedDelayHoldsTheAnswerWithoutTheDriverWaitingItOut) {
  TestDriver d(app_);
  bool ran = false;
  // The driver records the requested delay and continues at once; waiting it out would hold the
  // test for an hour.
  d.act([&] { d.session().awaitDelay(std::chrono::hours(1), [&] { ran = true; }); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(d.delays(), std::vector<std::chrono::milliseconds>{std::chrono::hours(1)});
}

}  // namespace
