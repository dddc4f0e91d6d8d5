/*
 * Turns an event and its fields into one escaped line and hands it to standard error or to a
 * capture. log() and logAccess() each test their own atomic switch, then share write(), which
 * stamps the time, builds the text with logLine() and delivers it under gSinkMutex. logLine()
 * passes the event and each value through logValue(), which leaves plain text bare and otherwise
 * quotes it and escapes it sequence by sequence.
 */
#include "base/Log.h"

#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <unistd.h>

namespace base {

namespace {

std::atomic<LogLevel> gThreshold{LogLevel::info};
std::atomic<bool> gAccessLog{false};

// The capture of a test, or none; the mutex also keeps lines to standard error whole.
std::mutex gSinkMutex;
std::function<void(const std::string&)> gCapture;

// Indexed by LogLevel's numeric value in both directions, so the order must match the enumerators.
constexpr std::array<std::string_view, 4> kLevelNames = {"notice", "error", "warn", "info"};

// A character outside ASCII that a reader of the log may take for the end of a line: the C1
// controls (NEL, U+0085, among them) and the separators of lines and paragraphs, U+2028 and
// U+2029. `sequence` is one well-formed UTF-8 sequence.
bool breaksLinesElsewhere(std::string_view sequence) {
  const auto byte = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  // U+0080 to U+009F are encoded as C2 80 to C2 9F.
  if (sequence.size() == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;
  return sequence.size() == 3 && byte(0) == 0xE2 && byte(1) == 0x80 &&
         (byte(2) == 0xA8 || byte(2) == 0xA9);
}

// Its code point, written \uXXXX.
void appendCodePoint(std::string& out, std::string_view sequence) {
  const auto byte = [&sequence](std::size_t i) {
    return static_cast<unsigned>(sequence[i]) & 0xFFU;
  };
  const unsigned codePoint =
      sequence.size() == 2
          ? ((byte(0) & 0x1FU) << 6) | (byte(1) & 0x3FU)
          : ((byte(0) & 0x0FU) << 12) | ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU);
  // Room for the backslash, the u, four digits and the terminator; three UTF-8 bytes never exceed
  // FFFF.
  std::array<char, 7> text{};
  std::snprintf(text.data(), text.size(), "\\u%04x", codePoint);
  out += text.data();
}

void appendByte(std::string& out, unsigned char byte) {
  std::array<char, 5> hex{};
  std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
  out += hex.data();
}

bool needsQuotes(std::string_view value) {
  // An empty value is written as "", so the field visibly has one.
  if (value.empty()) return true;
  while (!value.empty()) {
    const std::size_t length = utf8SequenceLength(value);
    if (length == 0) return true;
    const char c = value[0];
    const auto byte = static_cast<unsigned char>(c);
    // A backslash forces quotes too, so a bare value can be read literally, with no escapes in it.
    if (length == 1 && (byte <= ' ' || byte == 0x7f || c == '"' || c == '=' || c == '\\')) {
      return true;
    }
    if (breaksLinesElsewhere(value.substr(0, length))) return true;
    value.remove_prefix(length);
  }
  return false;
}

void appendEscaped(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < ' ' || byte == 0x7f) return appendByte(out, byte);
  out += c;
}

// Now, in UTC, to the millisecond: 2026-01-31T09:30:00.123Z.
std::string timeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds within the second: 1769851800123 % 1000 is 123.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 64> text{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 print as 2026-01.
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text.data();
}

// The whole line in one write where the kernel takes it so; a short write goes on from there.
void writeToStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to tell of it
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
  return kLevelNames.at(static_cast<std::size_t>(level));
}

// Matches the exact lower-case name; anything else gives nullopt.
std::optional<LogLevel> parseLogLevel(std::string_view name) {
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    if (kLevelNames[i] == name) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

void setLogLevel(LogLevel threshold) {
  gThreshold = threshold;
}

bool logs(LogLevel level) {
  // Relies on the enumerators' order: a threshold of warn (2) passes notice, error and warn, and
  // drops info (3).
  return level <= gThreshold.load();
}

std::string logValue(std::string_view value) {
  if (!needsQuotes(value)) return std::string(value);
  std::string out = "\"";
  while (!value.empty()) {
    const std::size_t length = utf8SequenceLength(value);
    // A malformed byte has length 0 but is still consumed as one, or the loop would never end.
    const std::string_view sequence = value.substr(0, std::max<std::size_t>(length, 1));
    if (length == 0) {
      appendByte(out, static_cast<unsigned char>(value[0]));
    } else if (length == 1) {
      appendEscaped(out, value[0]);
    } else if (breaksLinesElsewhere(sequence)) {
      appendCodePoint(out, sequence);
    } else {
      out += sequence;
    }
    value.remove_prefix(sequence.size());
  }
  out += '"';
  return out;
}

// Keys go in unescaped, unlike the event and the values, so callers must pass plain words as keys.
std::string logLine(std::string_view time, LogLevel level, std::string_view event,
                    std::initializer_list<LogField> fields) {
  std::string line = "time=" + std::string(time) + " level=" + std::string(logLevelName(level)) +
                     " event=" + logValue(event);
  for (const LogField& field : fields) {
    line += ' ';
    line += field.key;
    line += '=';
    line += logValue(field.value);
  }
  return line;
}

namespace {

void write(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) {
  // Built before the lock is taken, so threads format in parallel; their lines may therefore
  // arrive slightly out of time order.
  std::string line = logLine(timeStamp(), level, event, fields);
  const std::lock_guard holding(gSinkMutex);
  // The sink runs with gSinkMutex held, so it must not log a written line or make or end a
  // LogCapture: that would lock the mutex twice.
  if (gCapture) return gCapture(line);
  line += '\n';
  writeToStandardError(line);
}

}  // namespace

void log(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) {
  if (logs(level)) write(level, event, fields);
}

void setAccessLog(bool on) {
  gAccessLog = on;
}

bool logsAccess() {
  return gAccessLog.load();
}

void logAccess(std::string_view event, std::initializer_list<LogField> fields) {
  if (logsAccess()) write(LogLevel::info, event, fields);
}

LogCapture::LogCapture(std::function<void(const std::string&)> sink) {
  const std::lock_guard holding(gSinkMutex);
  gCapture = std::move(sink);
}

// Waits for a sink call in progress; once it returns, the sink is not called again and lines go to
// standard error.
LogCapture::~LogCapture() {
  const std::lock_guard holding(gSinkMutex);
  gCapture = nullptr;
}

}  // namespace base
