/*
 * Runs netdisk serve as a separate process and controls it by signals. The constructor asks for
 * port 0 and reads the real port from the program's standard output, so it returns only once the
 * program has said that it listens. After that pid_ is the shared state: waitForExit() and kill()
 * set it to -1 once the process is reaped, which turns later calls into no-ops.
 */
#include "ServeProcess.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// The port of the line the program prints once it listens.
std::uint16_t readPort(int out) {
  const std::string mark = "listening on http://";
  std::string text;
  char bytes[256];
  for (;;) {
    const auto from = text.find(mark);
    const auto end = from == std::string::npos ? from : text.find("/\n", from + mark.size());
    if (end != std::string::npos) {
      return static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':', end) + 1)));
    }
    const ssize_t got = ::read(out, bytes, sizeof bytes);
    if (got <= 0) throw std::runtime_error("netdisk serve ended before listening: " + text);
    text.append(bytes, static_cast<std::size_t>(got));
  }
}

}  // namespace

ServeProcess::ServeProcess(const std::filesystem::path& program, const std::filesystem::path& root,
                           const std::filesystem::path& database,
                           const std::vector<std::string>& extraArgs,
                           const std::filesystem::path& errorLog) {
  int out[2];
  // Close-on-exec leaves the child just the copy made as its standard output. With the parent's
  // write end closed after the spawn, readPort sees the end of the stream if the program dies
  // early.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!errorLog.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<std::string> args = {program.string(), "serve",       "--port", "0",
                                   "--root",         root.string(), "--db",   database.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + program.string());
  }
  try {
    port_ = readPort(out[0]);
  } catch (...) {
    ::close(out[0]);
    // No destructor runs after a throw from here, so the child has to be ended and reaped first.
    kill();
    throw;
  }
  ::close(out[0]);
}

void ServeProcess::signal(int number) {
  if (pid_ > 0) ::kill(pid_, number);
}

// Polls every 10 ms. An empty result means that the limit passed or that there was no process left
// to wait for.
std::optional<int> ServeProcess::waitForExit(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A death by signal is told as shells do: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// SIGKILL cannot be caught or ignored, so the wait needs no time limit.
void ServeProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testing_support
