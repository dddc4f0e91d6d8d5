/*
 * Writes a made-up older installation: a database with the accounts and file entries, and the
 * files folder that goes with it. make() gathers the rows in memory, writing stored files as it
 * goes, and writes the database last, when the rows are complete. First come the special entries
 * with fixed keys, then ordinary ones fill the remaining keys. Contents, names and dates are
 * computed from the key alone, so each run gives the same installation and a test can work out
 * what to expect.
 */
#include "OldInstallation.h"

#include "JetWriter.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>

namespace testing_support::old_installation {
namespace {

namespace fs = std::filesystem;

struct Upload {
  const char* type;
  const char* extension;
  const char* titleStem;
};
constexpr std::array<Upload, 5> kUploads = {{{"doc", ".pdf", "会议纪要"},
                                             {"pic", ".jpg", "团建照片"},
                                             {"music", ".mp3", "厂歌"},
                                             {"video", ".mp4", "培训视频"},
                                             {"other", ".zip", "资料包"}}};
// Owners of the generated uploads: every account that can be imported.
constexpr std::array<const char*, 9> kOwners = {
    kClearName, "bob", kChineseName, kCryptName, kDigestName, "erin", "frank", "grace", "heidi"};

// Taking a std::string makes a literal a string before it becomes a JetValue.
JetValue text(std::string value) {
  return value;
}

// Builds 17 digits and the extension; key 1 with .pdf gives 20190718140107003.pdf. The keys used
// here stay below 60, so the fid % 60 part alone keeps the names apart.
std::string storedName(int fid, const char* extension) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "2019071814%02d%02d%03d", fid % 60, (fid * 7) % 60, fid * 3);
  return digits + std::string(extension);
}

// Key 28 gives 2019-07-01 14:28:09: the day wraps after 28, so it is valid in any month.
std::string date(int fid) {
  if (fid == kOldFormDateFid) return kOldFormDate;
  char text[32];
  std::snprintf(text, sizeof text, "2019-07-%02d 14:%02d:09", 1 + fid % 28, fid % 60);
  return text;
}

// Both length and pattern depend on the key, so mixed-up files show: key 1 has 341 bytes, key 3
// has 423.
std::string fileBytes(int fid) {
  std::string bytes;
  for (int i = 0; i < 300 + fid * 41; ++i) bytes.push_back(static_cast<char>((i * fid) % 251));
  return bytes;
}

// Binary mode keeps the bytes as they are, and the stream is closed on return.
void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<JetValue> entry(int fid, std::string title, const std::string& resName,
                            const std::string& type, bool shared, const std::string& owner,
                            const std::string& bytes) {
  // The values stand in the order of the tbFile columns in make(). The size is stored as text and
  // taken from the bytes, whether or not a file is written.
  return {fid,
          text(std::move(title)),
          text(resName),
          text(""),
          text(std::to_string(bytes.size())),
          text(date(fid)),
          text(type),
          shared,
          text(owner)};
}

JetTable accounts() {
  JetTable table{"tbUser", {{"FUser", JetType::Text, 20}, {"FPSW", JetType::Text, 50}}, {}};
  auto add = [&](const char* name, const char* password) {
    table.rows.push_back({text(name), text(password)});
  };
  add(kClearName, kClearPassword);
  add("bob", "b0b!");
  add(kChineseName, kChinesePassword);
  add(kCryptName, kCryptForm);
  add(kDigestName, kDigestForm);
  add(kLongName, "long-pw");
  add(kCaseName, "wang-1");
  add(kCaseTwinName, "wang-2");
  add("erin", "erin-pw");
  add("frank", "frank-pw");
  add("grace", "grace-pw");
  add("heidi", "heidi-pw");
  return table;
}

}  // namespace

// Gives 40 rounds of all 256 byte values, 10240 bytes, so zero bytes and line ends are among them.
std::string sharedFileBytes() {
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

Folder make(const fs::path& folder) {
  Folder made{folder / "db.mdb", folder / "files"};
  fs::create_directories(made.files);
  JetTable entries{"tbFile",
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
  // Adds the row and its file together under one stored name. Entries that need a fixed name, or
  // have no file, are added without it.
  auto upload = [&](int fid, std::string title, const std::string& type, const char* extension,
                    bool shared, const std::string& owner, const std::string& bytes) {
    const std::string resName = storedName(fid, extension);
    entries.rows.push_back(entry(fid, std::move(title), resName, type, shared, owner, bytes));
    writeFile(made.files / type / resName, bytes);
  };

  const std::string shared = sharedFileBytes();
  entries.rows.push_back(
      entry(kSharedFid, kSharedTitle, kSharedResName, kSharedType, true, kClearName, shared));
  writeFile(made.files / kSharedType / kSharedResName, shared);
  // The two nulls are the stored name and the size; no file is written for this entry.
  entries.rows.push_back({kVideoFid, text(kVideoTitle), std::nullopt, text(kVideoUrl), std::nullopt,
                          text(date(kVideoFid)), text("video"), true, text(kClearName)});
  // Only the row is made, with a size of 792 bytes, and no file is written: that is what makes it
  // missing.
  entries.rows.push_back(entry(kMissingFileFid, "丢失的照片.jpg", kMissingResName, "pic", false,
                               "bob", fileBytes(kMissingFileFid)));
  std::string longTitle;
  // Six times 12 characters and .pdf make 76, well over the column's 50.
  for (int i = 0; i < 6; ++i) longTitle += "一个非常非常长的文件标题";
  upload(kLongTitleFid, longTitle + ".pdf", "doc", ".pdf", false, kChineseName,
         fileBytes(kLongTitleFid));
  const std::array<const char*, 3> refused = {kLongName, kCaseName, kCaseTwinName};
  for (int i = 0; i < 3; ++i)
    upload(20 + i, "旧文件" + std::to_string(i) + ".zip", "other", ".zip", false, refused[i],
           fileBytes(20 + i));

  // Of the 32 keys, 2 and 30 stay unused and these 7 are taken, which leaves 23 for the loop. With
  // the 7 that makes kEntries, 30. The 23, the shared file and the long-titled one make
  // kStoredFilesToPlace, 25. A change to the keys must keep those constants in step.
  const std::set<int> taken = {kSharedFid, kVideoFid, kMissingFileFid, kLongTitleFid, 20, 21, 22};
  int madeUploads = 0;
  for (int fid = 1; fid <= 32; ++fid) {
    if (fid == 2 || fid == 30 || taken.contains(fid)) continue;
    // Kind and owner go by the count of uploads made, not by the key, so skipped keys leave no gap
    // in the rotation. Key 3 is the second upload: a shared .jpg of bob's.
    const Upload& kind = kUploads[madeUploads % kUploads.size()];
    upload(fid, kind.titleStem + std::to_string(fid) + kind.extension, kind.type, kind.extension,
           fid % 3 == 0, kOwners[madeUploads % kOwners.size()], fileBytes(fid));
    ++madeUploads;
  }
  writeFile(made.files / kUnnamedFile, "nobody's");
  writeJetFile(made.mdb, {accounts(), entries});
  return made;
}

}  // namespace testing_support::old_installation
