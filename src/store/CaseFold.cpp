/*
 * Folds letter case in UTF-8 text, either to compare two texts or to build a key, and offers both
 * operations to SQLite. ASCII text is handled byte by byte; the rest goes through foldInto, which
 * converts to UTF-16 and then folds with ICU. The SQLite callbacks collate and fold call the same
 * two public functions, so SQL on a connection agrees with direct calls once the register
 * functions have run on it.
 */
#include "store/CaseFold.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>

#include "store/StoreError.h"

namespace store {
namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

// Runs an ICU string function that writes into `out`, growing `out` once when it is too small.
template <typename Write>
void writeGrowing(std::u16string& out, Write write) {
  // On overflow ICU reports the length it needs, so a second call with that size fits. The status
  // is cleared first because ICU functions return at once when handed a failure.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = write(out.data(), static_cast<int32_t>(out.size()), status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = write(out.data(), static_cast<int32_t>(out.size()), status);
  }
  // Nothing is thrown: a failure leaves `out` empty.
  if (U_FAILURE(status)) length = 0;
  out.resize(static_cast<std::size_t>(length));
}

// The case-folded UTF-16 form of `text`, written into `folded` (`scratch` is reused storage).
void foldInto(std::string_view text, std::u16string& scratch, std::u16string& folded) {
  // No UTF-8 sequence needs more UTF-16 units than it has bytes, so the conversion fits at the
  // first try.
  scratch.resize(text.size() + 1);
  writeGrowing(scratch, [&](UChar* out, int32_t capacity, UErrorCode& status) {
    int32_t length = 0;
    u_strFromUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()),
                         kReplacementCharacter, nullptr, &status);
    return length;
  });
  // Folding can lengthen text: nine "ß" are 9 units and fold to 18, one more than the 17 given
  // here, so writeGrowing calls again.
  folded.resize(scratch.size() + 8);
  writeGrowing(folded, [&](UChar* out, int32_t capacity, UErrorCode& status) {
    return u_strFoldCase(out, capacity, scratch.data(), static_cast<int32_t>(scratch.size()),
                         U_FOLD_CASE_DEFAULT, &status);
  });
}

int compareFolded(std::string_view left, std::string_view right) {
  // Kept per thread so that repeated comparisons reuse the storage. The second fold overwrites
  // `scratch`; only the two folded texts must last.
  thread_local std::u16string scratch, leftFolded, rightFolded;
  foldInto(left, scratch, leftFolded);
  foldInto(right, scratch, rightFolded);
  // `true` asks for code point order: U+1F600, stored as D83D DE00, sorts after U+FFFD, as it does
  // in the bytes of UTF-8 keys.
  return u_strCompare(leftFolded.data(), static_cast<int32_t>(leftFolded.size()),
                      rightFolded.data(), static_cast<int32_t>(rightFolded.size()), true);
}

unsigned char asciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int collate(void*, int leftLength, const void* left, int rightLength, const void* right) {
  return compareCaseFolded(
      std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftLength)),
      std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightLength)));
}

void fold(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  // Read after sqlite3_value_text, which may convert the value to UTF-8 and so change its byte
  // count.
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
  std::string key = caseFoldedKey(std::string_view(text ? text : "", length));
  // SQLITE_TRANSIENT makes SQLite copy the bytes before `key` is destroyed.
  sqlite3_result_text64(context, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void throwUnlessOk(int rc, sqlite3* connection, const char* what) {
  if (rc != SQLITE_OK) {
    throw StoreError(std::string("cannot register ") + what +
                     " casefold: " + sqlite3_errmsg(connection));
  }
}

}  // namespace

int compareCaseFolded(std::string_view left, std::string_view right) {
  // Most names are ASCII, whose folding is lowering A-Z; the first non-ASCII byte hands the whole
  // comparison to ICU. Both ways order alike, so an index built with one is read with the other.
  if (left == right) return 0;
  std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto l = static_cast<unsigned char>(left[i]);
    auto r = static_cast<unsigned char>(right[i]);
    if (l >= 0x80 || r >= 0x80) return compareFolded(left, right);
    // An earlier difference decides alone: "aé" against "b" gives -1 without ICU.
    if (asciiLower(l) != asciiLower(r)) return asciiLower(l) < asciiLower(r) ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

std::string caseFoldedKey(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) {
    std::string key(text);
    for (char& c : key) c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    return key;
  }
  std::u16string scratch, folded;
  foldInto(text, scratch, folded);
  // A UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair four for its two, so
  // this cannot overflow.
  std::string key(folded.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(key.data(), static_cast<int32_t>(key.size()), &length, folded.data(),
              static_cast<int32_t>(folded.size()), &status);
  key.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return key;
}

void registerCaseFoldFunction(sqlite3* connection) {
  // Deterministic, so that `key = casefold(?)` still searches an index on the key; innocuous,
  // so that the schema's triggers may call it whatever the connection's trusted_schema says.
  for (const char* name : {kCaseFold, kKeyFold}) {
    throwUnlessOk(sqlite3_create_function_v2(connection, name, 1,
                                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                             nullptr, fold, nullptr, nullptr, nullptr),
                  connection, "function");
  }
}

void registerCaseFoldCollation(sqlite3* connection) {
  // SQLite refuses statements that need an unknown collation, so this comes before reading columns
  // declared with it.
  throwUnlessOk(
      sqlite3_create_collation_v2(connection, kCaseFold, SQLITE_UTF8, nullptr, collate, nullptr),
      connection, "collation");
}

}  // namespace store
