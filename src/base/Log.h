// The server's log: one line per event on standard error, `key=value` fields that a person and
// grep read alike.
//
//   time=2026-01-31T09:30:00.123Z level=info event=access client=10.0.0.7 method=GET path=/ …
//
// A value is written bare when it is well-formed UTF-8 of printable characters other than
// space, `"`, `=` and `\`; otherwise it is quoted, with `"` and `\` escaped, control characters
// written as \n, \r, \t or \xNN, the C1 controls (NEL among them) and the line and paragraph
// separators U+2028 and U+2029 as \uXXXX, and each byte of what is not UTF-8 as \xNN; so that a
// line never breaks, in any reader, no visitor's text can pose as a field or as a line of its
// own, and every line is UTF-8. Each line reaches the sink in one piece, so lines of threads
// never mix.
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// How much is written: a line is written when its level is at most the threshold. `notice`
// lines (the server's start and stop) are written at every threshold. The access lines of the
// HTTP server are not among them: they have a switch of their own (setAccessLog).
enum class LogLevel { notice, error, warn, info };

// "error", "warn", "info" (and "notice"); the text of the other back.
std::string_view logLevelName(LogLevel level);
std::optional<LogLevel> parseLogLevel(std::string_view name);

// One field of a line; numbers are written as numbers.
struct LogField {
  LogField(std::string_view key, std::string_view value) : key(key), value(value) {}
  LogField(std::string_view key, const char* value) : key(key), value(value) {}
  LogField(std::string_view key, const std::string& value) : key(key), value(value) {}
  template <std::integral Number>
  requires(!std::same_as<Number, bool>) LogField(std::string_view key, Number number)
      : key(key), value(std::to_string(number)) {}

  std::string_view key;
  std::string value;
};

// The threshold, for the whole process (info until set); from any thread.
void setLogLevel(LogLevel threshold);
bool logs(LogLevel level);

// Whether the access lines (one per answer, `level=info event=access`) are written, whatever
// the threshold; for the whole process (off until set); from any thread.
void setAccessLog(bool on);
bool logsAccess();
// Writes an access line as `log` writes a line at info, if the switch is on.
void logAccess(std::string_view event, std::initializer_list<LogField> fields);

// Writes `time=… level=… event=EVENT` and the fields as one line, if the threshold lets it.
void log(LogLevel level, std::string_view event, std::initializer_list<LogField> fields = {});

// The line `log` writes (without its newline), for a given time stamp.
std::string logLine(std::string_view time, LogLevel level, std::string_view event,
                    std::initializer_list<LogField> fields);
// `value` as a field writes it: bare, or quoted and escaped.
std::string logValue(std::string_view value);

// While it lives, lines go to `sink` (whole, without their newline) in place of standard error:
// for tests that read what the server logs. One at a time.
class LogCapture {
 public:
  explicit LogCapture(std::function<void(const std::string&)> sink);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace base
