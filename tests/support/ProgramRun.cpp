/*
 * Runs a program to its end and returns its exit code with all it wrote. runNetdisk only fills in
 * the path of the built program; runProgram does the work. It sends both output streams to files
 * in a scratch folder, spawns the program with a merged environment, waits, reads the files back
 * and removes the folder.
 */
#include "ProgramRun.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include "FileContents.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// This process's environment with `changes` put over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view setting = *entry;
    const std::string_view name = setting.substr(0, setting.find('='));
    bool replaced = false;
    for (const std::string& change : changes) {
      // The equals sign is part of the comparison, so a change to PATHS=x leaves PATH alone. An
      // inherited setting that a change replaces is dropped here, and the changes follow at the
      // end.
      replaced = replaced || change.starts_with(std::string(name) + "=");
    }
    if (!replaced) result.emplace_back(setting);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// the spawn is over. The closing null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

fs::path netdiskProgram() {
  const char* build = std::getenv("NETDISK_BUILD_DIR");
  return fs::path(build ? build : ".") / "netdisk";
}

std::vector<std::string> ProgramOutput::outLines() const {
  // A last line without a line end still counts, and empty output gives no lines.
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ProgramOutput runNetdisk(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  return runProgram(netdiskProgram(), args, environment);
}

ProgramOutput runProgram(const fs::path& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  char folderPattern[] = "/tmp/nd-run-XXXXXX";
  if (!::mkdtemp(folderPattern)) throw std::runtime_error("no folder for the program's output");
  const fs::path folder = folderPattern;
  const fs::path out = folder / "out", err = folder / "err";

  // Files, unlike pipes, never fill up and block a program that writes much, so the parent can
  // simply wait before it reads anything.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = environmentWith(environment);
  auto argvPointers = pointers(argv), envpPointers = pointers(envp);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                                  envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, which is why strerror gets spawned and not errno.
  if (spawned != 0) {
    fs::remove_all(folder);
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(spawned));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal has no exit code and gives -1. The files are read here, before the
  // folder goes.
  ProgramOutput result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(out), contents(err)};
  fs::remove_all(folder);
  return result;
}

}  // namespace testing_support
