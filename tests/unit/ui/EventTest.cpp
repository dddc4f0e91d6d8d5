// Reading a request of events: what it carries, what is wrong with it, and JSON no deeper than
// the protocol's own nesting allows.
#include "ui/protocol/Event.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Arrays inside each other, the innermost empty: nested(2) is [[]].
std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The rest of the body is valid, so only the events decide the outcome.
std::string withEvents(const std::string& events) {
  return R"({"sid":"s","seq":1,"events":[)" + events + "]}";
}

// The ProtocolError's text, or the kind of other failure.
std::string refusal(const std::string& body) {
  try {
    ui::parseEventRequest(body);
  } catch (const ui::ProtocolError& e) {
    return e.what();
  } catch (const ui::Json::parse_error&) {
    return "not JSON";
  }
  // Reached only when nothing was thrown; the parsed request itself is dropped.
  return "taken";
}

TEST(EventRequestTest, ReadsEachEventsFieldsAndIgnoresTheRest) {
  // The object in "pad" has a "t" of its own, which must not turn into an event. "seq" comes
  // before "sid" to show that the order of fields does not matter.
  const ui::EventRequest request =
      ui::parseEventRequest(R"({"pad":{"x":[1,{"t":"zap"}]},"seq":7,"sid":"abc","events":[)"
                            R"({"t":"click","id":3,"extra":[1,2],"text":"ignored"},)"
                            R"({"id":4,"t":"change","text":"typed"},)"
                            R"({"t":"answer","id":5,"button":"Yes"},)"
                            R"({"t":"cell","id":6,"field":"FTitle","row":12},)"
                            R"({"t":"rows","id":6,"from":100,"count":40,"row":3},)"
                            R"({"t":"resize","id":1,"width":1024,"height":-768},)"
                            R"({"t":"uploaded","id":8,"token":"tok"}]})");
  EXPECT_EQ(request.sid, "abc");
  EXPECT_EQ(request.seq, 7U);
  ASSERT_EQ(request.events.size(), 7U);
  const auto& e = request.events;
  EXPECT_EQ(e[0].type, "click");
  EXPECT_EQ(e[0].id, 3U);
  // A known field is kept whatever the event's type, so a click can carry text. "button", "field"
  // and "token" below land in the same member.
  EXPECT_EQ(e[0].text, "ignored");
  EXPECT_EQ(e[1].text, "typed");
  EXPECT_EQ(e[2].text, "Yes");
  EXPECT_EQ(e[3].text, "FTitle");
  EXPECT_EQ(e[3].row, 12);
  EXPECT_EQ(e[4].row, 100);  // a request of rows gives its first row as `from`
  EXPECT_EQ(e[4].count, 40);
  EXPECT_EQ(e[5].width, 1024);
  EXPECT_EQ(e[5].height, -768);
  // An event without a row has -1, which tells it from row 0.
  EXPECT_EQ(e[5].row, -1);
  EXPECT_EQ(e[6].text, "tok");
}

TEST(EventRequestTest, TheLastOfTwoFieldsOfOneNameCounts) {
  // The values that are replaced would be refused on their own: "sid" is a number and "seq" is 0.
  // The checks must therefore apply to the last value of a name, not to each one as it is read.
  const ui::EventRequest request =
      ui::parseEventRequest(R"({"sid":1,"sid":"b","seq":0,"seq":2,"events":[{"t":"x"}],"events":[)"
                            R"({"t":"click","id":1,"id":9}]})");
  EXPECT_EQ(request.sid, "b");
  EXPECT_EQ(request.seq, 2U);
  ASSERT_EQ(request.events.size(), 1U);
  EXPECT_EQ(request.events[0].id, 9U);
  // A request may leave out "events"; null in its place is refused, as a case of the next test
  // shows.
  EXPECT_TRUE(ui::parseEventRequest(R"({"sid":"s","seq":1})").events.empty());
  // The id of -1 is out of range, but its whole list is replaced by the empty one, and the error
  // goes with it.
  EXPECT_EQ(refusal(R"({"sid":"s","seq":1,"events":[{"t":"click","id":-1}],"events":[]})"),
            "taken");
}

TEST(EventRequestTest, SaysWhatIsWrong) {
  std::string many;
  // The <= makes one event more than the limit, 1001 for a limit of 1000.
  for (int i = 0; i <= static_cast<int>(ui::kMaxEventsPerRequest); ++i) {
    many += std::string(i ? "," : "") + R"({"t":"click"})";
  }
  // The numbers sit just past the edges: 4294967296 is 2^32, one more than an unsigned 32-bit id
  // holds, and 2147483648 is 2^31, one more than a signed 32-bit width. 1.0 is refused although it
  // is whole. Where a list has two faulty events, the first is reported.
  const struct {
    std::string body;
    std::string refusal;
  } cases[] = {
      {R"({"sid":"s",)", "not JSON"},
      // No JSON wins over what would be wrong with the request.
      {R"({"sid":"s","seq":1,"events":[7]} x)", "not JSON"},
      {"[1,2]", "the body is not an object"},
      {"\"text\"", "the body is not an object"},
      {R"({"seq":1})", "no 'sid'"},
      {R"({"sid":["s"],"seq":1})", "no 'sid'"},
      {R"({"sid":"s"})", "'seq' is not a positive integer"},
      {R"({"sid":"s","seq":0})", "'seq' is not a positive integer"},
      {R"({"sid":"s","seq":-1})", "'seq' is not a positive integer"},
      {R"({"sid":"s","seq":1.0})", "'seq' is not a positive integer"},
      {R"({"sid":"s","seq":"1"})", "'seq' is not a positive integer"},
      {R"({"sid":"s","seq":1,"events":{}})", "'events' is not a list"},
      {R"({"sid":"s","seq":1,"events":null})", "'events' is not a list"},
      {withEvents(many), "too many events in one request: 1001, at most 1000"},
      {withEvents(R"({"t":"click"},[])"), "an event is not an object"},
      {withEvents(R"({"id":1},7)"), "an event has no type 't'"},
      {withEvents(R"({"t":""})"), "an event has no type 't'"},
      {withEvents(R"({"t":1})"), "'t' is not a string"},
      {withEvents(R"({"t":"click","id":"3"})"), "'id' is not an integer"},
      {withEvents(R"({"t":"click","id":1.5})"), "'id' is not an integer"},
      {withEvents(R"({"t":"click","id":{"a":1}})"), "'id' is not an integer"},
      {withEvents(R"({"t":"click","id":4294967296})"), "'id' is out of range"},
      {withEvents(R"({"t":"click","id":-1})"), "'id' is out of range"},
      {withEvents(R"({"t":"resize","width":2147483648})"), "'width' is out of range"},
      {withEvents(R"({"t":"change","text":5})"), "'text' is not a string"},
      {withEvents(R"({"t":"answer","button":null})"), "'button' is not a string"},
      {withEvents(R"({"t":"rows","from":"0"})"), "'from' is not an integer"},
      {withEvents("{\"t\":\"change\",\"text\":\"\xff\"}"), "not JSON"},  // no UTF-8
  };
  for (const auto& c : cases) {
    // Cuts the body in the failure message, since the one with too many events runs to thousands
    // of characters.
    EXPECT_EQ(refusal(c.body), c.refusal) << c.body.substr(0, 80);
  }
}

TEST(EventRequestTest, TakesTheProtocolsNestingAndRefusesDeeper) {
  const std::string deep =
      "the body nests deeper than " + std::to_string(ui::kMaxBodyDepth) + " levels";
  const std::string head = R"({"sid":"s","seq":1,"pad":)";
  // The object around "pad" is a level itself, so one array less than the limit reaches it
  // exactly, and the next line goes one past it.
  EXPECT_EQ(refusal(head + nested(ui::kMaxBodyDepth - 1) + "}"), "taken");
  EXPECT_EQ(refusal(head + nested(ui::kMaxBodyDepth) + "}"), deep);
  // Without that object the limit is reached by arrays alone; the body passes the depth check and
  // fails for its kind instead.
  EXPECT_EQ(refusal(nested(ui::kMaxBodyDepth)), "the body is not an object");
  EXPECT_EQ(refusal(nested(ui::kMaxBodyDepth + 1)), deep);
  // Deep but unfinished: refused at the depth, before the end is missed.
  EXPECT_EQ(refusal(std::string(100000, '[')), deep);
}

}  // namespace
