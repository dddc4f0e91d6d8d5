#include "server/EntryKeyMender.h"

#include "base/Log.h"
#include "store/DatabaseLocation.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>

namespace server {
namespace {

constexpr int kBackgroundNice = 10;

// Linux keeps a nice value per thread: this lowers the calling thread's only. A refusal leaves
// the check at the process's priority, which only costs the sessions some speed meanwhile.
void lowerThisThread() {
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kBackgroundNice);
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

void mend(const std::filesystem::path& database, const std::stop_token& stop) {
  lowerThisThread();
  const auto start = std::chrono::steady_clock::now();
  try {
    const std::int64_t mended = store::mendStoreEntryKeys(database, stop);
    if (stop.stop_requested()) return;
    base::log(base::LogLevel::info, "entry_keys_checked",
              {{"mended", mended}, {"took_ms", millisecondsSince(start)}});
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, "entry_keys_failed", {{"message", error.what()}});
  }
}

}  // namespace

EntryKeyMender::EntryKeyMender(const std::filesystem::path& database)
    : thread_([database](const std::stop_token& stop) { mend(database, stop); }) {}

}  // namespace server
