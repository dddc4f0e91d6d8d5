// The quick reading of plain JSON: for what it reads, it tells a handler exactly what nlohmann's
// parser tells; everything else it leaves to that parser.
#include "ui/protocol/Json.h"
#include "ui/protocol/PlainJson.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Writes down what a SAX handler is told.
struct Told {
  std::string log;
  bool null() { return add("null"); }
  bool boolean(bool b) { return add(b ? "true" : "false"); }
  bool number_integer(std::int64_t v) { return add("int " + std::to_string(v)); }
  bool number_unsigned(std::uint64_t v) { return add("unsigned " + std::to_string(v)); }
  bool number_float(double, const std::string& text) { return add("float " + text); }
  bool string(std::string& s) { return add("text " + s); }
  bool binary(ui::Json::binary_t&) { return add("binary"); }
  bool start_object(std::size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool key(std::string& name) { return add("key " + name); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return add("error");
  }
  bool add(const std::string& what) {
    log += what + "; ";
    return true;
  }
};

TEST(PlainJsonTest, ReadsWhatThePageWritesAsNlohmannsParserDoes) {
  for (const std::string text : {
           R"({"sid":"abc","seq":12,"events":[{"t":"timer","id":32}]})",
           " {\t\"a\" :\r\n[ 1 , -2,0,-0, true,false,null,\"\",[],{}] } ",
           R"([123456789012345678,-123456789012345678,"~ !#$%&'()*+,-./:;<=>?@[]^_`{|}"])",
           "\"\x7f\"",
           "7",
       }) {
    Told quick, full;
    ASSERT_TRUE(ui::PlainJson(text, quick).read()) << text;
    ui::Json::sax_parse(text, &full);
    EXPECT_EQ(quick.log, full.log) << text;
  }
}

TEST(PlainJsonTest, GivesUpOnAllElse) {
  for (const std::string& text : std::initializer_list<std::string>{
           // What nlohmann's parser reads, but not the quick reading.
           "\"caf\xc3\xa9\"",
           R"("a\"b")",
           R"("\u00e9")",
           "1.5",
           "1e3",
           "-1E3",
           "1234567890123456789",
           "\xef\xbb\xbf{}",
           std::string(33, '[') + std::string(33, ']'),  // deeper than it recurses
           // No JSON at all.
           "",
           " ",
           "{",
           "[1,]",
           R"({"a":1,})",
           R"({"a" 1})",
           R"({a:1})",
           "01",
           "-",
           "+1",
           "-x",
           "tru",
           "nulll",
           "[1 2]",
           "{}{}",
           "\"a",
           "\"\x01\"",
           "\"\xff\"",
           "[1]x",
       }) {
    Told quick;
    EXPECT_FALSE(ui::PlainJson(text, quick).read()) << text;
  }
}

}  // namespace
