// How many argon2id password checks (store::CheckPassword, as a sign-in makes) this machine does
// in a second on the cores it is given: the physical limit of a storm of sign-ins. Runs one
// checking thread per core the process may use for the given seconds and prints the total.
//
//   nd-hash-rate [SECONDS]      taskset -c 0-3 nd-hash-rate 5
#include "base/AvailableCores.h"
#include "store/Password.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string password = "correct horse battery staple";
  const std::string stored = store::HashPassword(password);
  const unsigned threads = base::availableCores();
  std::atomic<long> checks = 0;
  std::atomic<bool> failed = false;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
  std::vector<std::thread> running;
  for (unsigned t = 0; t < threads; ++t) {
    running.emplace_back([&] {
      while (std::chrono::steady_clock::now() < end) {
        if (!store::CheckPassword(password, stored)) failed = true;
        ++checks;
      }
    });
  }
  for (auto& thread : running) thread.join();
  if (failed) {
    std::fprintf(stderr, "nd-hash-rate: a check of the right password failed\n");
    return 1;
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("threads=%u checks=%ld per_second=%.1f\n", threads, checks.load(),
              static_cast<double>(checks.load()) / took);
  return 0;
}
