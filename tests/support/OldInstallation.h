// An older installation to move from, made for tests: its Access database db.mdb with the tables
// tbUser and tbFile (a few dozen rows) and its files folder files/<category>/<stored name>.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support::old_installation {

// Accounts with a clear password, and the password.
inline constexpr const char* kClearName = "alice";
inline constexpr const char* kClearPassword = "alice-pw";
inline constexpr const char* kChineseName = "王小明";
inline constexpr const char* kChinesePassword = "密码123";
// Accounts whose passwords are another scheme's stored forms: an MD5-crypt form and a hex digest.
inline constexpr const char* kCryptName = "carol";
inline constexpr const char* kCryptForm = "$1$saltsalt$qjXMvbEw8oaL.CzflDugX/";
inline constexpr const char* kDigestName = "dave";
inline constexpr const char* kDigestForm = "5f4dcc3b5aa765d61d8327deb882cf99";
// An account name of 11 characters, and two names equal but for case.
inline constexpr const char* kLongName = "abcdefghijk";
inline constexpr const char* kCaseName = "Wang";
inline constexpr const char* kCaseTwinName = "wang";
inline constexpr int kAccounts = 12;

// An upload of alice's, shared: its key, title, category, stored name and bytes.
inline constexpr int kSharedFid = 7;
inline constexpr const char* kSharedTitle = "季度报告.pdf";
inline constexpr const char* kSharedType = "doc";
inline constexpr const char* kSharedResName = "20190718140509123.pdf";
std::string sharedFileBytes();
// A video-on-demand entry of alice's (NULL stored name and size).
inline constexpr int kVideoFid = 9;
inline constexpr const char* kVideoTitle = "公司年会录像";
inline constexpr const char* kVideoUrl = "mms://media.example/annual.wmv";
// An entry whose stored file is missing from files/.
inline constexpr int kMissingFileFid = 12;
inline constexpr const char* kMissingResName = "20200101080000000.jpg";
// A title longer than its column's 50 characters.
inline constexpr int kLongTitleFid = 14;
// An entry dated in another form than yyyy-MM-dd hh:mm:ss, and that date in this form.
inline constexpr int kOldFormDateFid = 5;
inline constexpr const char* kOldFormDate = "2019/7/6 9:05:09";
inline constexpr const char* kOldFormDateInStoreForm = "2019-07-06 09:05:09";
// A file in files/ that no entry names.
inline constexpr const char* kUnnamedFile = "other/20180101000000000.bin";
// Entries in all, those of the accounts that cannot be imported (long name, equal but for case),
// and the stored files that the importable entries name and files/ holds.
inline constexpr int kEntries = 30;
inline constexpr int kEntriesOfRefusedAccounts = 3;
inline constexpr int kStoredFilesToPlace = 25;

struct Folder {
  std::filesystem::path mdb;    // <folder>/db.mdb
  std::filesystem::path files;  // <folder>/files
};

// Writes the installation into `folder` (created when missing).
Folder make(const std::filesystem::path& folder);

}  // namespace testing_support::old_installation
