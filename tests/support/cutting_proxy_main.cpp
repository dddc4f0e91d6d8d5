// The cutting proxy as a program, for the browser tests and the benchmark: forwards 127.0.0.1's
// connections to a port there, cutting or stalling whichever carries the client's bytes past
// each mark (counted over all connections together), and tells what it forwarded when it stops.
//
//   netdisk-cutting-proxy --target PORT [--cut-at BYTES]... [--stall-at BYTES --stall-ms MS]...
//
// Prints "cutting proxy listening on http://127.0.0.1:PORT/" once it listens; on SIGTERM or
// SIGINT prints "to-target BYTES to-client BYTES marks-reached N" and exits 0.
#include "CuttingProxy.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using testing_support::CuttingProxy;

[[noreturn]] void usage() {
  std::cerr << "usage: netdisk-cutting-proxy --target PORT [--cut-at BYTES]... "
               "[--stall-at BYTES --stall-ms MS]...\n";
  std::exit(2);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t target = 0;
  std::vector<CuttingProxy::Mark> marks;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const std::uint64_t value = number(argv[i + 1]);
    if (option == "--target") {
      target = value;
    } else if (option == "--cut-at") {
      marks.push_back({value, true, {}});
    } else if (option == "--stall-at") {
      marks.push_back({value, false, {}});
    } else if (option == "--stall-ms" && !marks.empty() && !marks.back().cut) {
      marks.back().stallFor = std::chrono::milliseconds(value);
    } else {
      usage();
    }
  }
  if (argc % 2 == 0 || target == 0 || target > 65535) usage();

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the proxy's threads start: they inherit it
  const auto proxy = CuttingProxy::marking(static_cast<std::uint16_t>(target), std::move(marks));
  std::cout << "cutting proxy listening on http://127.0.0.1:" << proxy->port() << "/" << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  std::cout << "to-target " << proxy->bytesToTarget() << " to-client " << proxy->bytesToClient()
            << " marks-reached " << proxy->marksReached() << std::endl;
  return 0;
}
