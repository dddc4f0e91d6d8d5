// The log's lines: fields a visitor's text cannot break or forge, the threshold, the capture.
#include "base/Log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using base::LogLevel;

TEST(LogValue, QuotesAndEscapesWhatCouldBreakTheLine) {
  const struct {
    std::string value;
    std::string written;
  } cases[] = {
      {"plain", "plain"},
      {"/files/doc/a.txt", "/files/doc/a.txt"},
      {"文件.txt", "文件.txt"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"bell\x07", "\"bell\\x07\""},
      {"del\x7f", "\"del\\x7f\""},
      // what some readers take for the end of a line: NEL and the other C1 controls, U+2028, U+2029
      {"nel\u0085x", "\"nel\\u0085x\""},
      {"csi\u009b", "\"csi\\u009b\""},
      {"ls\u2028ps\u2029", "\"ls\\u2028ps\\u2029\""},
      {"nbsp\u00a0\u2027", "nbsp\u00a0\u2027"},  // their neighbours pass bare
      // what is not UTF-8, byte by byte
      {"bad\xff\xfe", "\"bad\\xff\\xfe\""},
      {"overlong\xc0\xaf", "\"overlong\\xc0\\xaf\""},
      {"cut\xe6\x96", "\"cut\\xe6\\x96\""},
      {"surrogate\xed\xa0\x80", "\"surrogate\\xed\\xa0\\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(base::logValue(c.value), c.written) << c.value;
}

TEST(LogLine, AForgedLineStaysInsideItsField) {
  const std::string line =
      base::logLine("2026-01-31T09:30:00.123Z", LogLevel::info, "signin_failed",
                    {{"account", "ann\ntime=x level=error event=stop"}, {"client", "10.0.0.7"}});
  EXPECT_EQ(line,
            "time=2026-01-31T09:30:00.123Z level=info event=signin_failed "
            "account=\"ann\\ntime=x level=error event=stop\" client=10.0.0.7");
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(LogLine, WritesNumbersAsNumbers) {
  EXPECT_EQ(base::logLine("T", LogLevel::warn, "e", {{"status", 404}, {"bytes", 0U}}),
            "time=T level=warn event=e status=404 bytes=0");
}

TEST(LogLevels, AreReadBackFromTheirNamesOnly) {
  for (const auto level : {LogLevel::notice, LogLevel::error, LogLevel::warn, LogLevel::info}) {
    EXPECT_EQ(base::parseLogLevel(base::logLevelName(level)), level);
  }
  EXPECT_EQ(base::parseLogLevel("debug"), std::nullopt);
  EXPECT_EQ(base::parseLogLevel("WARN"), std::nullopt);
}

TEST(Log, WritesWhatTheThresholdLetsThroughWithAUtcTimeStamp) {
  std::vector<std::string> lines;
  base::LogCapture capture([&](const std::string& line) { lines.push_back(line); });
  base::setLogLevel(LogLevel::error);
  base::log(LogLevel::notice, "start");
  base::log(LogLevel::error, "error_box", {{"message", "boom"}});
  base::log(LogLevel::warn, "database_missing");
  base::log(LogLevel::info, "access");
  base::setLogLevel(LogLevel::info);
  ASSERT_EQ(lines.size(), 2U);
  const std::regex stamp(R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=notice event=start)");
  EXPECT_TRUE(std::regex_match(lines[0], stamp)) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" level=error event=error_box message=boom")) << lines[1];
  EXPECT_TRUE(base::logs(LogLevel::info));
}

// The access lines go by their own switch, not by the threshold: neither the events of the
// default level bring them, nor does a low threshold hold them back.
TEST(Log, AccessLinesFollowTheirOwnSwitch) {
  std::vector<std::string> lines;
  base::LogCapture capture([&](const std::string& line) { lines.push_back(line); });
  base::logAccess("access", {{"path", "/"}});
  base::log(LogLevel::info, "signed_in");
  base::setAccessLog(true);
  base::setLogLevel(LogLevel::error);
  base::logAccess("access", {{"path", "/events"}});
  base::setLogLevel(LogLevel::info);
  base::setAccessLog(false);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_TRUE(lines[0].ends_with(" level=info event=signed_in")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" level=info event=access path=/events")) << lines[1];
}

}  // namespace
