// Fills a net disk store (an SQLite file or a postgresql:// URI, as --db names it) with catalogue
// entries and accounts for the browser tests and the benchmark. Reads lines from standard input,
// fields separated by '|':
//   entry|title|stored name|play address|size|date|category|shared (0/1)|owner
//   user|name|stored password form
#include "store/DatabaseLocation.h"
#include "store/Statements.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '|');) out.push_back(field);
  if (!line.empty() && line.back() == '|') out.emplace_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: netdisk-seed DATABASE|postgresql://... < lines\n";
    return 2;
  }
  try {
    auto db = store::openStore(argv[1]);
    // One transaction for all lines: large catalogues (bench/) are seeded in a second.
    db->execute("BEGIN", {});
    for (std::string line; std::getline(std::cin, line);) {
      auto f = fields(line);
      if (f.size() == 9 && f[0] == "entry") {
        db->execute(store::sql::kImportEntryNewKey,
                    {f[1], f[2], f[3], f[4], f[5], f[6], int{f[7] == "1"}, f[8]});
      } else if (f.size() == 3 && f[0] == "user") {
        db->execute(store::sql::kAddAccount, {f[1], f[2]});
      } else if (!line.empty()) {
        std::cerr << "netdisk-seed: cannot read the line: " << line << '\n';
        return 1;
      }
    }
    db->execute("COMMIT", {});
    if (store::isPostgresUri(argv[1])) db->execute(store::sql::kTakeStatistics, {});
  } catch (const store::StoreError& error) {
    std::cerr << "netdisk-seed: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
