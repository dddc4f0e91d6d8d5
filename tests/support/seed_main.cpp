// Fills a net disk database with catalogue entries and accounts for the browser tests.
// Reads lines from standard input, fields separated by '|':
//   entry|title|stored name|play address|size|date|category|shared (0/1)|owner
//   user|name|stored password form
#include "store/SqliteDatabase.h"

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
    std::cerr << "usage: netdisk-seed DATABASE < lines\n";
    return 2;
  }
  auto db = store::openSqlite(argv[1]);
  // One transaction for all lines: large catalogues (bench/) are seeded in a second.
  db->execute("BEGIN", {});
  for (std::string line; std::getline(std::cin, line);) {
    auto f = fields(line);
    if (f.size() == 9 && f[0] == "entry") {
      db->execute(
          "INSERT INTO tbFile (FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, "
          "FOwner) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {f[1], f[2], f[3], f[4], f[5], f[6], f[7] == "1", f[8]});
    } else if (f.size() == 3 && f[0] == "user") {
      db->execute("INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)", {f[1], f[2]});
    } else if (!line.empty()) {
      std::cerr << "netdisk-seed: cannot read the line: " << line << '\n';
      return 1;
    }
  }
  db->execute("COMMIT", {});
  return 0;
}
