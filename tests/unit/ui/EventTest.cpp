// Reading an event request's body: JSON no deeper than the protocol's own nesting allows.
#include "ui/Event.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(RequestBodyTest, TakesTheProtocolsNestingAndRefusesDeeper) {
  const ui::Json body =
      ui::parseRequestBody(R"({"sid":"s","seq":1,"events":[{"t":"click","id":3}]})");
  EXPECT_EQ(ui::parseEvents(body["events"]).at(0).id, 3U);
  EXPECT_NO_THROW(ui::parseRequestBody(nested(ui::kMaxBodyDepth)));
  EXPECT_THROW(ui::parseRequestBody(nested(ui::kMaxBodyDepth + 1)), ui::ProtocolError);
  EXPECT_THROW(ui::parseRequestBody("{\"a\":" + nested(ui::kMaxBodyDepth) + "}"),
               ui::ProtocolError);
  // Deep but unfinished: refused at the depth, before the end is missed.
  EXPECT_THROW(ui::parseRequestBody(std::string(100000, '[')), ui::ProtocolError);
  EXPECT_THROW(ui::parseRequestBody("{\"sid\":"), ui::Json::parse_error);
}

}  // namespace
