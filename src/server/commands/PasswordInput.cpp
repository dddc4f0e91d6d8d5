/*
 * Reads a new password either from a terminal, asking twice with the echo off, or as one line from
 * a pipe or file. Both ways end in oneLine, so line ends and missing input are treated alike; a
 * guard object switches the echo off for one answer at a time.
 */
#include "PasswordInput.h"

#include "UserCommands.h"

#include <termios.h>
#include <unistd.h>

namespace server {

namespace {

// The terminal's echo off while it lives.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    // When the settings cannot be read, active_ stays false and the destructor leaves the terminal
    // alone.
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input typed but not yet read, so keys pressed before the echo went off
    // do not become part of the password.
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

std::string oneLine(std::istream& in) {
  std::string line;
  // An empty line is still a line and gives an empty password; only input that ends before any
  // character is an error.
  if (!std::getline(in, line)) throw UserCommandError("no password was given on standard input");
  // A line that ended in CR LF keeps its CR after getline: "abc\r" becomes "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string asked(std::istream& in, int terminalFd, std::ostream& prompts,
                  const std::string& question) {
  prompts << question << std::flush;
  // Lives until the return, so the echo comes back even when oneLine throws.
  EchoOff quiet(terminalFd);
  std::string answer = oneLine(in);
  prompts << '\n';  // the Enter that the terminal did not echo
  return answer;
}

}  // namespace

std::string readNewPassword(std::istream& in, int terminalFd, std::ostream& prompts,
                            const std::string& name) {
  if (!isatty(terminalFd)) return oneLine(in);
  std::string first = asked(in, terminalFd, prompts, "New password for " + name + ": ");
  std::string second = asked(in, terminalFd, prompts, "The same password again: ");
  if (first != second) throw UserCommandError("the two passwords differ; nothing was changed");
  return first;
}

}  // namespace server
