// Where a session's requests run: light ticks of an idle session at once on the posting thread,
// everything else on the strand, always in sequence order.
#include "ToolkitServer.h"
#include "ToolkitTestApp.h"

#include "ui/session/ApplicationPage.h"
#include "ui/session/SessionRunner.h"
#include "ui/session/TaskPool.h"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace {

using testing_support::componentId;
using ui::Event;
using ui::SessionRunner;

// A session id or browser key of 32 hex digits, told apart by its last byte.
ui::Hex128 hex(std::uint8_t last) {
  ui::Hex128 value;
  value.bytes.back() = last;
  return value;
}

// A runner whose strand runs only when the test turns the workers' crank.
class SessionRunnerTest : public testing::Test {
 protected:
  static constexpr std::chrono::sys_seconds kStartedAt{std::chrono::seconds(1767225600)};

  SessionRunnerTest()
      : scratch_(std::filesystem::temp_directory_path() /
                 ("nd-runner-" + std::to_string(::getpid()))),
        app_(scratch_),
        runner_(std::make_shared<SessionRunner>(app_, ui::SessionId{hex(1)}, ui::BrowserKey{hex(2)},
                                                "127.0.0.1", workers_.get_executor(), kStartedAt)) {
    runner_->start();
    runWorkers();
    ops_ =
        testing_support::bootData(ui::ApplicationPage(app_).page("s1", kStartedAt, {}).html)["ops"];
  }
  ~SessionRunnerTest() override {
    runner_->end();
    runWorkers();
    std::filesystem::remove_all(scratch_);
  }

  // Runs what waits on the strand.
  void runWorkers() {
    workers_.restart();
    workers_.run();
  }
  // Runs what is ready on the strand; unlike runWorkers, returns while awaited work is out.
  void pollWorkers() {
    workers_.restart();
    workers_.poll();
  }

  // The awaited work of btnAwait is accepted and stays out until the test calls `finish`.
  void holdAwaitedWork(ui::Session::Done& finish) {
    app_.awaited = [&finish](ui::Session::Done done) {
      finish = std::move(done);
      return true;
    };
  }

  Event on(const std::string& type, const std::string& name) {
    return Event{.type = type, .id = componentId(ops_, name)};
  }
  // Posts one request; the answer lands in the returned slot whenever it comes.
  std::shared_ptr<std::optional<std::string>> post(std::uint64_t seq, std::vector<Event> events) {
    auto answer = std::make_shared<std::optional<std::string>>();
    runner_->post(seq, std::move(events), [answer](SessionRunner::Reply r) { *answer = r.body; });
    return answer;
  }
  static std::string caption(const std::string& answer) {
    const ui::Json reply = ui::Json::parse(answer);
    for (const auto& op : reply["ops"]) {
      if (op["op"] == "set" && op["p"].contains("caption")) return op["p"]["caption"];
    }
    return {};
  }

  std::filesystem::path scratch_;
  testing_support::ToolkitTestApp app_;
  boost::asio::io_context workers_;
  std::shared_ptr<SessionRunner> runner_;
  ui::Json ops_;
};

TEST_F(SessionRunnerTest, LightTicksOfAnIdleSessionAreAnsweredBeforePostReturns) {
  auto started = post(1, {on("click", "btnStart")});
  EXPECT_FALSE(*started) << "a click waits for the workers";
  runWorkers();
  ASSERT_TRUE(*started);

  auto tick = post(2, {on("timer", "tmTick")});
  ASSERT_TRUE(*tick) << "no worker ran, yet the tick was answered";
  EXPECT_EQ(caption(**tick), "1");

  auto mixed = post(3, {on("timer", "tmTick"), on("click", "btnGo")});
  EXPECT_FALSE(*mixed) << "a tick sent with a click goes the click's way";
  runWorkers();
  EXPECT_TRUE(*mixed);
}

TEST_F(SessionRunnerTest, AnEarlyLightTickIsHeldUntilItsPredecessorRan) {
  auto tick = post(2, {on("timer", "tmTick")});
  EXPECT_FALSE(*tick);
  auto started = post(1, {on("click", "btnStart")});
  runWorkers();
  ASSERT_TRUE(*started);
  ASSERT_TRUE(*tick);
  EXPECT_EQ(caption(**tick), "1");
}

// A crafted order: a click sent early, then the light tick before it. The tick runs at once on
// the thread that posted it; the click it frees runs on the workers, as every click does.
TEST_F(SessionRunnerTest, AClickFreedByALightTickWaitsForTheWorkers) {
  auto started = post(1, {on("click", "btnStart")});
  runWorkers();
  ASSERT_TRUE(*started);
  auto click = post(3, {on("click", "btnGo")});
  pollWorkers();
  EXPECT_FALSE(*click) << "held back until request 2 comes";

  auto tick = post(2, {on("timer", "tmTick")});
  ASSERT_TRUE(*tick) << "a light tick of an idle session runs before post returns";
  EXPECT_FALSE(*click) << "the click must not run on the tick's thread";
  pollWorkers();
  ASSERT_TRUE(*click);
  EXPECT_EQ(caption(**click), "Hello, ");
}

// A failure past the session's guards (here as the answer is written) is answered 500; the
// request counts as answered, and the session goes on with the next.
TEST_F(SessionRunnerTest, ARequestThatFailsPastTheGuardsIsAnswered500AndTheSessionGoesOn) {
  app_.failNextRowCount();
  int status = 0;
  std::string body;
  runner_->post(1, {on("click", "btnReload")}, [&](SessionRunner::Reply r) {
    status = r.status;
    body = r.body;
  });
  runWorkers();
  EXPECT_EQ(status, 500);
  EXPECT_TRUE(ui::Json::parse(body).contains("error")) << body;

  auto next = post(2, {on("click", "btnGo")});
  runWorkers();
  ASSERT_TRUE(*next);
  EXPECT_EQ(caption(**next), "Hello, ");
  EXPECT_EQ((*next)->find("\"error\""), std::string::npos) << **next;
}

TEST_F(SessionRunnerTest, AnAwaitingRequestKeepsItsPlaceAndIsAnsweredOnce) {
  ui::Session::Done finish;
  holdAwaitedWork(finish);
  auto first = post(1, {on("click", "btnAwait")});
  pollWorkers();
  ASSERT_TRUE(finish);
  EXPECT_FALSE(*first) << "the answer waits for the awaited work";

  auto repeat = post(1, {on("click", "btnAwait")});
  auto next = post(2, {on("click", "btnGo")});
  auto upload = std::make_shared<std::optional<std::string>>();
  runner_->addUpload(componentId(ops_, "upTest"), {"a.txt", scratch_ / "a.txt", 1},
                     [upload](SessionRunner::Reply r) { *upload = r.body; });
  pollWorkers();
  EXPECT_FALSE(*repeat || *next || *upload) << "nothing else of the session runs meanwhile";

  std::exchange(finish, nullptr)();
  pollWorkers();
  ASSERT_TRUE(*first && *repeat && *next && *upload);
  EXPECT_NE((*first)->find("resumed 1"), std::string::npos) << **first;
  EXPECT_NE((*first)->find("awaiting"), std::string::npos) << "both halves in one answer";
  EXPECT_EQ(**repeat, **first) << "a repeat gets the same answer and runs nothing";
  EXPECT_EQ(caption(**next), "Hello, ");
  EXPECT_NE((*upload)->find("token"), std::string::npos);
}

TEST_F(SessionRunnerTest, ASessionThatEndsWhileItAwaitsAnswersWithTheInvalidSessionPage) {
  ui::Session::Done finish;
  holdAwaitedWork(finish);
  auto first = post(1, {on("click", "btnAwait")});
  pollWorkers();
  runner_->end();
  pollWorkers();
  ASSERT_TRUE(*first);
  EXPECT_TRUE(ui::Json::parse(**first).contains("page"));
  std::exchange(finish, nullptr)();  // the work reports late: nothing is left to resume
  pollWorkers();
}

TEST_F(SessionRunnerTest, AnAwaitedDelayIsATimerThatTheSessionsEndCancels) {
  auto delayed = post(1, {on("click", "btnDelay")});
  runWorkers();
  ASSERT_TRUE(*delayed);
  EXPECT_EQ(caption(**delayed), "delayed");

  app_.awaitedDelay = std::chrono::hours(1);
  auto held = post(2, {on("click", "btnDelay")});
  pollWorkers();
  EXPECT_FALSE(*held);
  runner_->end();
  runWorkers();  // returns only once nothing is pending: the timer was cancelled
  ASSERT_TRUE(*held);
  EXPECT_TRUE(ui::Json::parse(**held).contains("page"));
}

// Sessions on one worker thread: while one waits on a hash that cannot finish, another's click
// is still answered.
TEST(SessionRunnerOnOneWorker, AnotherSessionIsAnsweredWhileOneAwaitsBlockedWork) {
  auto scratch =
      std::filesystem::temp_directory_path() / ("nd-runner-one-" + std::to_string(::getpid()));
  testing_support::ToolkitTestApp app(scratch / "cache");
  ui::TaskPool hashing(1, 4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  app.awaited = [&](ui::Session::Done done) {
    return hashing.submit([released, done] {
      released.wait();
      done();
    });
  };
  boost::asio::thread_pool workers(1);
  const auto startedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const ui::Json ops =
      testing_support::bootData(ui::ApplicationPage(app).page("any", startedAt, {}).html)["ops"];
  auto startRunner = [&](std::uint8_t id) {
    auto runner =
        std::make_shared<SessionRunner>(app, ui::SessionId{hex(id)}, ui::BrowserKey{hex(2)},
                                        "127.0.0.1", workers.get_executor(), startedAt);
    runner->start();
    return std::pair{runner, ops};
  };
  auto [waiting, waitingOps] = startRunner(1);
  auto [other, otherOps] = startRunner(3);
  auto postClick = [](SessionRunner& runner, const ui::Json& ops, const std::string& button) {
    auto answer = std::make_shared<std::promise<std::string>>();
    runner.post(1, {Event{.type = "click", .id = componentId(ops, button)}},
                [answer](SessionRunner::Reply r) { answer->set_value(r.body); });
    return answer->get_future();
  };
  auto awaited = postClick(*waiting, waitingOps, "btnAwait");
  auto clicked = postClick(*other, otherOps, "btnGo");
  // A limit against hanging, not a timing goal: the worker is free, so the answer comes.
  EXPECT_EQ(clicked.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(awaited.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  EXPECT_NE(awaited.get().find("resumed 1"), std::string::npos);
  waiting->end();
  other->end();
  workers.join();
  std::filesystem::remove_all(scratch);
}

}  // namespace
