// The check of the entries' folded keys that `serve` runs once it listens: a catalogue of ten
// million entries takes seconds to read, and the server answers meanwhile.
#pragma once

#include <filesystem>
#include <thread>

namespace server {

class EntryKeyMender {
 public:
  // Starts a thread of its own, below the process's other threads in priority, that mends the
  // entries' keys of the store at `database` (store::mendStoreEntryKeys) and logs
  // `entry_keys_checked` (at info) with the count mended and the milliseconds it took, or
  // `entry_keys_failed` (at warn, with the store's message): the next start checks them again.
  explicit EntryKeyMender(const std::filesystem::path& database);
  // Asks the check to stop after the range it reads, and waits for it.
  ~EntryKeyMender() = default;
  EntryKeyMender(const EntryKeyMender&) = delete;
  EntryKeyMender& operator=(const EntryKeyMender&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace server
