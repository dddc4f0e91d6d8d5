// The places of the live sessions, counted in total and by client address: how many sessions
// each address holds, how many of those are silent (their page has sent no event yet), and
// which address holds the most. One lock guards all the counts, so that a burst of new pages in
// parallel never takes more places than the settings' limits give.
#pragma once

#include "ui/Settings.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ui {

class SessionPlaces {
 public:
  // The limits are read from `settings` at every call; it outlives this.
  explicit SessionPlaces(const Settings& settings) : settings_(settings) {}

  // What asking for the place of a new (silent) session came to.
  struct Taken {
    bool taken = false;
    // Not taken for want of room: the address one of whose sessions could give its place up
    // (the new session's own when it holds its limit, else the address that holds the most
    // sessions when every place of the table is taken). Empty when the new session is refused
    // whatever ends: its address holds its limit of silent sessions, or there is no room and
    // no session to make it.
    std::string yielding;
  };
  // Takes a place for a new silent session of `address` if the limits on sessions in total,
  // per address and on silent ones per address all leave one.
  Taken take(const std::string& address);
  // In one step: gives back the place of an ended session of `endedAddress` (and its silent
  // place when `endedSilent`), then takes a place for a new silent session of `address` as
  // take() would. Whether the new session got its place (the ended one's is given back
  // either way).
  bool exchange(const std::string& endedAddress, bool endedSilent, const std::string& address);
  // Gives back the place of a session that has ended (and its silent place when `silent`).
  void release(const std::string& address, bool silent);
  // A session of `address` has sent its first event: gives back its silent place.
  void spoke(const std::string& address);

 private:
  struct Load {
    std::size_t sessions = 0;
    std::size_t silent = 0;
  };
  using Loads = std::unordered_map<std::string, Load>;
  // Holding mutex_.
  Taken takeHeld(const std::string& address);
  void releaseHeld(const std::string& address, bool silent);
  // Moves the address to its place in byLoad_ after its count of sessions was `before`, and
  // forgets it once it holds nothing.
  void reorder(Loads::iterator at, std::size_t before);

  const Settings& settings_;
  std::mutex mutex_;
  std::size_t live_ = 0;
  Loads loads_;
  // Every address with sessions by how many it holds, most first. The views are of the keys
  // of loads_, which stay where they are while the entry lives.
  std::set<std::pair<std::size_t, std::string_view>, std::greater<>> byLoad_;
};

}  // namespace ui
