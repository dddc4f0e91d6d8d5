// Where a session's requests run: light ticks of an idle session at once on the posting thread,
// everything else on the strand, always in sequence order.
#include "ToolkitServer.h"
#include "ToolkitTestApp.h"

#include "ui/SessionRunner.h"

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <vector>

namespace {

using testing_support::componentId;
using ui::Event;
using ui::SessionRunner;

// A runner whose strand runs only when the test turns the workers' crank.
class SessionRunnerTest : public testing::Test {
 protected:
  SessionRunnerTest()
      : scratch_(std::filesystem::temp_directory_path() /
                 ("nd-runner-" + std::to_string(::getpid()))),
        app_(scratch_),
        runner_(std::make_shared<SessionRunner>(app_, "s1", "browser", "127.0.0.1",
                                                workers_.get_executor())) {
    runner_->start(
        [this](bool, std::string page) { ops_ = testing_support::bootData(page)["ops"]; });
    runWorkers();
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

}  // namespace
