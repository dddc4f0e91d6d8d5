// Writes small Access (Jet 4) database files for tests: the pages a reader needs to find the
// tables by name (the MSysObjects catalogue) and read their rows, and nothing more: no indexes,
// no long values, every table's rows on pages of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace testing_support {

enum class JetType { Boolean, Short, Long, Text };

struct JetColumn {
  std::string name;
  JetType type = JetType::Text;
  // Declared width of a text column in characters (values may be longer: it is not checked).
  int width = 50;
  // An autonumber key column.
  bool autoNumber = false;
};

// A column's value: no value is NULL; text is UTF-8.
using JetValue = std::optional<std::variant<bool, std::int32_t, std::string>>;

struct JetTable {
  std::string name;
  std::vector<JetColumn> columns;
  std::vector<std::vector<JetValue>> rows;
};

// Writes `tables` as a new Jet 4 file at `path`. Throws std::runtime_error when a row does not fit
// a page or a value does not match its column.
void writeJetFile(const std::filesystem::path& path, const std::vector<JetTable>& tables);

}  // namespace testing_support
