// nd-big-mdb: an older installation of many entries for timing `netdisk import-mdb`:
// FOLDER/db.mdb with one account, "bench" (password "benchpw"), and ENTRIES entries of it, the
// first FILES of them uploads whose stored files FOLDER/files/other/ holds (of a byte each), the
// rest video-on-demand links, which name no file.
//
//   nd-big-mdb FOLDER ENTRIES FILES
#include "JetWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::JetColumn;
using testing_support::JetTable;
using testing_support::JetType;
using testing_support::JetValue;

// The format must hold exactly one int conversion. Text beyond 63 characters would be cut, but the
// longest one used here, the link, stays near 40.
std::string numbered(const char* format, int number) {
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// Spreads a number over the date fields so that neighbouring entries differ by a second. 90061
// gives "2000-02-26 01:01:01": month 1 + 1, day 1 + 25, then 1 hour, 1 minute, 1 second. Days stop
// at 28, so the date exists in every month.
std::string dateOf(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + number / 1000000,
                1 + number / 86400 % 12, 1 + number / 3600 % 28, number / 3600 % 24,
                number / 60 % 60, number % 60);
  return text;
}

// Writes the stored files while it builds the rows, so files/other must already exist. When
// withFiles exceeds count, every entry is an upload.
JetTable entries(const fs::path& files, int count, int withFiles) {
  JetTable table{"tbFile",
                 {{"FID", JetType::Long, 0, true},
                  {"FTitleName", JetType::Text, 50},
                  {"FResName", JetType::Text, 50},
                  {"FPlayURL", JetType::Text, 100},
                  {"FSize", JetType::Text, 100},
                  {"FDate", JetType::Text, 19},
                  {"FType", JetType::Text, 20},
                  {"FIsShare", JetType::Boolean},
                  {"FOwner", JetType::Text, 10}},
                 {}};
  table.rows.reserve(static_cast<std::size_t>(count));
  for (int fid = 1; fid <= count; ++fid) {
    const bool upload = fid <= withFiles;
    // What is not assigned below stays without a value: the link for an upload, the stored name
    // and size for a video.
    JetValue stored, url, size;
    if (upload) {
      stored = numbered("f%08d.bin", fid);
      // Matches the single byte written on the next line.
      size = std::string("1");
      std::ofstream(files / "other" / std::get<std::string>(*stored)) << 'x';
    } else {
      url = numbered("mms://media.example/video/v%08d.wmv", fid);
    }
    // The values stand in the order of the columns declared above.
    table.rows.push_back({fid, numbered(upload ? "file %08d.bin" : "film %08d", fid), stored, url,
                          size, dateOf(fid), std::string(upload ? "other" : "video"), true,
                          std::string("bench")});
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: nd-big-mdb FOLDER ENTRIES FILES\n";
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    // Text that is no number, or one too large for an int, throws here and ends the program with
    // 1, while a wrong argument count ends it with 2.
    const int count = std::stoi(argv[2]);
    const int withFiles = std::stoi(argv[3]);
    fs::create_directories(folder / "files" / "other");
    JetTable accounts{"tbUser",
                      {{"FUser", JetType::Text, 20}, {"FPSW", JetType::Text, 50}},
                      {{std::string("bench"), std::string("benchpw")}}};
    // The argument is evaluated first, so the stored files are on disk before the database is
    // written.
    testing_support::writeJetFile(folder / "db.mdb",
                                  {accounts, entries(folder / "files", count, withFiles)});
  } catch (const std::exception& e) {
    std::cerr << "nd-big-mdb: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
