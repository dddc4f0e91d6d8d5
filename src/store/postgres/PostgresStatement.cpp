/*
 * Rewrites a statement with SQLite's `?` and `?N` placeholders into PostgreSQL's `$N`, and finds
 * again the letter case of names that PostgreSQL folds to lower case. Translation takes pieces
 * from a Scanner, copies quoted texts and comments untouched, and gathers the parameter list, the
 * count of values the caller must pass and whether the outermost query has a LIMIT.
 * PostgresDatabase::run then builds the values it sends from that list. The spelling lookup walks
 * text with the same Scanner, so it too passes over quoted texts and comments.
 */
#include "store/postgres/PostgresStatement.h"

#include <algorithm>
#include <optional>

#include "store/StoreError.h"

namespace store {
namespace {

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNamePart(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool equalIgnoringAsciiCase(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char l, char r) { return asciiLower(l) == asciiLower(r); });
}

// Walks a statement, telling quoted texts, quoted names and comments (copied as they are) from
// the rest.
class Scanner {
 public:
  explicit Scanner(std::string_view sql) : sql_(sql) {}

  bool atEnd() const { return at_ >= sql_.size(); }
  // At the end it gives a null character, so callers may compare without a bounds check first.
  char peek() const { return atEnd() ? '\0' : sql_[at_]; }
  std::string_view rest() const { return sql_.substr(at_); }

  // The quoted text, quoted name or comment starting here, whole; empty when none starts here.
  std::string_view quoted() {
    const std::size_t start = at_;
    if (peek() == '\'' || peek() == '"') {
      const char quote = sql_[at_++];
      // A doubled quote stands for itself and stays inside.
      while (!atEnd()) {
        if (sql_[at_++] != quote) continue;
        // In 'it''s' the quote after t is followed by another, so both are passed; the last one is
        // not, and closes the text.
        if (peek() != quote) break;
        ++at_;
      }
    } else if (rest().starts_with("--")) {
      const std::size_t end = sql_.find('\n', at_);
      // The newline stays unread and is copied as an ordinary character, so the comment still ends
      // there in the output.
      at_ = end == std::string_view::npos ? sql_.size() : end;
    } else if (rest().starts_with("/*")) {
      const std::size_t end = sql_.find("*/", at_ + 2);
      at_ = end == std::string_view::npos ? sql_.size() : end + 2;
    }
    return sql_.substr(start, at_ - start);
  }
  std::string_view name() {
    const std::size_t start = at_;
    if (isNameStart(peek())) {
      while (!atEnd() && isNamePart(sql_[at_])) ++at_;
    }
    return sql_.substr(start, at_ - start);
  }
  // A `?` or `?N`: its number, or 0 for a bare `?`; nothing (and no move) when none is here.
  std::optional<std::size_t> placeholder() {
    if (peek() != '?') return std::nullopt;
    ++at_;
    std::size_t number = 0;
    while (isDigit(peek())) number = number * 10 + static_cast<std::size_t>(sql_[at_++] - '0');
    return number;
  }
  void skipSpaces() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') ++at_;
  }
  // Has no bounds check: call it only when atEnd() is false or peek() has matched a character.
  char take() { return sql_[at_++]; }

 private:
  std::string_view sql_;
  std::size_t at_ = 0;
};

class Translation {
 public:
  explicit Translation(std::string_view sql) : sql_(sql), scanner_(sql) {}

  PostgresStatement run() {
    while (!scanner_.atEnd()) {
      if (std::string_view quoted = scanner_.quoted(); !quoted.empty()) {
        result_.sql += quoted;
      } else if (std::string_view name = scanner_.name(); !name.empty()) {
        if (equalIgnoringAsciiCase(name, "casefold")) {
          foldedPlaceholder();
        } else {
          // `SELECT a FROM (SELECT a FROM t LIMIT 5) s` meets LIMIT at depth 1 and stays
          // unlimited.
          if (depth_ == 0 && equalIgnoringAsciiCase(name, "LIMIT")) result_.limited = true;
          result_.sql += name;
        }
      } else if (auto number = scanner_.placeholder()) {
        emit(sourceOf(*number), false);
      } else {
        const char c = scanner_.take();
        if (c == '(') ++depth_;
        // The depth is unsigned, so a stray closing parenthesis must not take it below 0.
        if (c == ')' && depth_ > 0) --depth_;
        result_.sql += c;
      }
    }
    // Moves the result out, so a Translation serves one run.
    return std::move(result_);
  }

 private:
  // SQLite's numbering: `?N` is parameter N, a bare `?` the one after the highest so far.
  std::size_t sourceOf(std::size_t number) {
    // `?, ?5, ?` reads parameters 1, 5 and 6, so sourceCount ends at 6 and the indexes returned
    // are 0, 4 and 5.
    if (number == 0) number = result_.sourceCount + 1;
    result_.sourceCount = std::max(result_.sourceCount, number);
    return number - 1;
  }

  // The whole call becomes a bare `$N`: the value is folded by the program before it is sent, so
  // only a placeholder can stand inside, not a column.
  void foldedPlaceholder() {
    scanner_.skipSpaces();
    if (scanner_.peek() == '(') {
      scanner_.take();
      scanner_.skipSpaces();
      if (auto number = scanner_.placeholder()) {
        scanner_.skipSpaces();
        if (scanner_.peek() == ')') {
          scanner_.take();
          emit(sourceOf(*number), true);
          return;
        }
      }
    }
    throw StoreError("casefold() takes one bound parameter on PostgreSQL: " + std::string(sql_));
  }

  void emit(std::size_t source, bool folded) {
    const PostgresStatement::Parameter wanted{source, folded};
    auto& parameters = result_.parameters;
    // The same source plain and folded are two parameters, as different texts are sent: `?1,
    // casefold(?1), ?1` becomes `$1, $2, $1`.
    auto found = std::find(parameters.begin(), parameters.end(), wanted);
    if (found == parameters.end()) found = parameters.insert(parameters.end(), wanted);
    result_.sql += '$';
    result_.sql += std::to_string(found - parameters.begin() + 1);
  }

  std::string_view sql_;
  Scanner scanner_;
  std::size_t depth_ = 0;  // of parentheses
  PostgresStatement result_;
};

bool isBeginImmediate(std::string_view sql) {
  Scanner scanner(sql);
  scanner.skipSpaces();
  if (!equalIgnoringAsciiCase(scanner.name(), "BEGIN")) return false;
  scanner.skipSpaces();
  if (!equalIgnoringAsciiCase(scanner.name(), "IMMEDIATE")) return false;
  scanner.skipSpaces();
  // One closing semicolon is allowed; any further text makes this an ordinary statement.
  if (scanner.peek() == ';') scanner.take();
  scanner.skipSpaces();
  return scanner.atEnd();
}

std::optional<std::string> spellingIn(std::string_view name, std::string_view sql) {
  Scanner scanner(sql);
  while (!scanner.atEnd()) {
    // A name in double quotes is passed over, so it is never matched here.
    if (!scanner.quoted().empty()) continue;
    std::string_view written = scanner.name();
    if (written.empty()) {
      scanner.take();
    } else if (equalIgnoringAsciiCase(written, name)) {
      return std::string(written);
    }
  }
  return std::nullopt;
}

}  // namespace

PostgresStatement translateForPostgres(std::string_view sql) {
  // PostgreSQL's BEGIN knows no IMMEDIATE, so the plain form is sent.
  if (isBeginImmediate(sql)) return PostgresStatement{"BEGIN", {}, 0, false};
  return Translation(sql).run();
}

std::string spelledAsWritten(std::string_view name, std::string_view sql, std::string_view schema) {
  // The statement goes first, so its own spelling or alias wins; the schema serves columns it does
  // not name, as under `SELECT *`. A name found in neither stays as the server gave it.
  if (auto written = spellingIn(name, sql)) return *written;
  if (auto written = spellingIn(name, schema)) return *written;
  return std::string(name);
}

}  // namespace store
