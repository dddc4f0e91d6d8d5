// What one request of events may cost: the events it carries and the grid rows its answer
// holds are bounded, and the page goes on working past either bound.
#include "ToolkitServer.h"

#include "ui/controls/Grid.h"
#include "ui/protocol/Event.h"
#include "ui/protocol/Json.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using testing_support::componentId;
using testing_support::HttpClient;
using testing_support::OpenPage;
using testing_support::ToolkitServer;

// `count` events asking the grid for its rows from the first on, 500 at a time.
std::string rowsEvents(std::uint32_t grid, std::size_t count, std::size_t from = 0,
                       std::size_t rows = 500) {
  std::string events = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) events += ',';
    events += "{\"t\":\"rows\",\"id\":" + std::to_string(grid) +
              ",\"from\":" + std::to_string(from) + ",\"count\":" + std::to_string(rows) + "}";
  }
  return events + "]";
}

struct RowsSent {
  std::size_t rows = 0;
  std::optional<std::int64_t> lastVersion;  // of the last `rows` op
};

RowsSent rowsIn(const ui::Json& answer, std::uint32_t grid) {
  RowsSent sent;
  for (const auto& op : answer.at("ops")) {
    if (op["op"] == "rows" && op["id"] == grid) {
      sent.rows += op["cells"].size();
      sent.lastVersion = op["version"].get<std::int64_t>();
    }
  }
  return sent;
}

class EventLimits : public ::testing::Test {
 protected:
  EventLimits() : client_(server_.port()), page_(server_.open(client_)) {
    grid_ = componentId(page_.ops, "grid");
  }

  ToolkitServer server_;
  HttpClient client_;
  OpenPage page_;
  std::uint32_t grid_ = 0;
};

TEST_F(EventLimits, MoreEventsThanARequestMayCarryAreRefusedAndTheSessionGoesOn) {
  auto refused = server_.post(client_, page_, 1, rowsEvents(grid_, 5000));
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("too many events in one request: 5000, at most 1000"),
            std::string::npos)
      << refused.body;

  auto atTheLimit = server_.post(client_, page_, 1, rowsEvents(grid_, ui::kMaxEventsPerRequest));
  EXPECT_EQ(atTheLimit.status, 200) << "the refused request took no sequence number";
}

// The grid has 300 rows: a thousand requests for all of them would be 300,000 rows.
TEST_F(EventLimits, AnAnswerCarriesABoundedNumberOfRowsAndThePageAsksAgain) {
  auto reply = server_.post(client_, page_, 1, rowsEvents(grid_, ui::kMaxEventsPerRequest));
  ASSERT_EQ(reply.status, 200);
  EXPECT_LT(reply.body.size(), std::size_t{128} * 1024);
  const ui::Json answer = ui::Json::parse(reply.body);
  const RowsSent sent = rowsIn(answer, grid_);
  EXPECT_EQ(sent.rows, ui::Grid::kMaxRowsPerAnswer) << "the budget is used, not wasted";
  std::set<std::int64_t> versions;
  for (const auto& op : answer["ops"]) {
    if (op["op"] == "rows") versions.insert(op["version"].get<std::int64_t>());
  }
  EXPECT_EQ(versions.size(), 1U) << "the page keeps the rows it holds and asks for the rest";

  auto again = server_.post(client_, page_, 1, rowsEvents(grid_, ui::kMaxEventsPerRequest));
  EXPECT_EQ(again.body, reply.body) << "a repeated request gets the same answer";

  auto next = server_.post(client_, page_, 2, rowsEvents(grid_, 1, 100, 40));
  ASSERT_EQ(next.status, 200);
  const RowsSent asked = rowsIn(ui::Json::parse(next.body), grid_);
  EXPECT_EQ(asked.rows, 40U);
  EXPECT_EQ(asked.lastVersion, sent.lastVersion) << "the rows the page asks again for arrive";
}

// 300 rows of 16 KiB names: a request for all of them, 500 at a time, would be answered 4.8 MB.
// Each answer stays within the bound on its rows' bytes, and the page, asking again from the
// first row it lacks, gets every row.
TEST_F(EventLimits, AnAnswerOfLongNamesStaysSmallAndThePageGetsTheRestByAskingAgain) {
  constexpr std::size_t kSlack = 1024;  // the answer's own text around the rows
  const std::uint32_t lengthen = componentId(page_.ops, "btnLongNames");
  std::uint64_t seq = 1;
  auto click = server_.post(client_, page_, seq++,
                            "[{\"t\":\"click\",\"id\":" + std::to_string(lengthen) + "}]");
  ASSERT_EQ(click.status, 200);
  EXPECT_LE(click.body.size(), ui::Grid::kMaxRowBytesPerAnswer + kSlack);

  std::map<std::size_t, std::string> held;
  for (std::size_t from = 0; held.size() < 300 && seq < 300;) {
    auto reply = server_.post(client_, page_, seq++, rowsEvents(grid_, 4, from));
    ASSERT_EQ(reply.status, 200);
    EXPECT_LE(reply.body.size(), ui::Grid::kMaxRowBytesPerAnswer + kSlack);
    const ui::Json answer = ui::Json::parse(reply.body);
    ASSERT_GT(rowsIn(answer, grid_).rows, 0U) << "every answer brings rows";
    for (const auto& op : answer["ops"]) {
      if (op["op"] != "rows" || op["id"] != grid_) continue;
      for (std::size_t i = 0; i < op["cells"].size(); ++i)
        held[op["from"].get<std::size_t>() + i] = op["cells"][i][0].get<std::string>();
    }
    while (held.contains(from)) ++from;
  }
  ASSERT_EQ(held.size(), 300U);
  for (const auto& [row, name] : held) {
    EXPECT_EQ(name.size(), testing_support::TestForm::kLongNameBytes);
    EXPECT_TRUE(name.starts_with("row " + std::to_string(row) + " ")) << row;
  }
}

}  // namespace
