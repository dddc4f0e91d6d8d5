// Writes a small older installation, as the import tests use it, so that an administrator can try
// `netdisk import-mdb` before the real move: FOLDER/db.mdb (an Access database with tbUser and
// tbFile) and FOLDER/files/<category>/<stored name>. It holds every case the import's report
// tells of: accounts it refuses, passwords to set, a missing file, a file no entry names.
#include "OldInstallation.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace old = testing_support::old_installation;

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: netdisk-sample-mdb FOLDER   (a folder that is missing or empty)\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error)) {
    std::cerr << "netdisk-sample-mdb: " << folder.string()
              << " is not empty; name a folder that is missing or empty\n";
    return 1;
  }
  try {
    const old::Folder made = old::make(folder);
    std::cout << "netdisk-sample-mdb: an older installation is in " << folder.string()
              << "; try it with\n  netdisk import-mdb --mdb " << made.mdb.string() << " --files "
              << made.files.string() << " --dry-run\nand sign in as " << old::kClearName << " ("
              << old::kClearPassword << ") once it is imported\n";
  } catch (const std::exception& e) {
    std::cerr << "netdisk-sample-mdb: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
