// Reading a new password for a command: never from an argument, where other users of the machine
// and the shell's history would see it.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace server {

// From a terminal (`in` is the terminal `terminalFd`): asks on `prompts` twice with the echo
// off and throws UserCommandError when the two differ. Otherwise: the first line of `in`,
// without its line end; UserCommandError when `in` holds no line at all.
std::string readNewPassword(std::istream& in, int terminalFd, std::ostream& prompts,
                            const std::string& name);

}  // namespace server
