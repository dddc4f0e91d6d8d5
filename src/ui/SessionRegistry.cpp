#include "SessionRegistry.h"

#include "Random.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ui {

SessionRegistry::SessionRegistry(const Application& app, boost::asio::any_io_executor timers,
                                 boost::asio::any_io_executor workers)
    : app_(app), timers_(timers), workers_(std::move(workers)), sweepTimer_(timers) {
  scheduleSweep();
}

SessionRegistry::~SessionRegistry() {
  endAll();
}

SessionRegistry::Shard& SessionRegistry::shardOf(const std::string& id) const {
  return shards_[std::hash<std::string>{}(id) % shards_.size()];
}

std::shared_ptr<SessionRunner> SessionRegistry::create(const std::string& browserKey) {
  auto runner = std::make_shared<SessionRunner>(app_, randomHex(16), browserKey, workers_);
  runner->onEnded([this](const std::string& id) { endAfter(id, app_.settings().terminateGrace); });
  Shard& shard = shardOf(runner->id());
  std::lock_guard lock(shard.mutex);
  shard.sessions.emplace(runner->id(), runner);
  return runner;
}

std::shared_ptr<SessionRunner> SessionRegistry::find(const std::string& id) const {
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  auto it = shard.sessions.find(id);
  return it == shard.sessions.end() ? nullptr : it->second;
}

std::shared_ptr<SessionRunner> SessionRegistry::take(const std::string& id) {
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  auto it = shard.sessions.find(id);
  if (it == shard.sessions.end()) return nullptr;
  auto runner = std::move(it->second);
  shard.sessions.erase(it);
  return runner;
}

void SessionRegistry::end(const std::string& id) {
  if (auto runner = take(id)) runner->end();
}

void SessionRegistry::endAfter(const std::string& id, std::chrono::milliseconds delay) {
  if (stopped_) return end(id);
  auto timer = std::make_shared<boost::asio::steady_timer>(timers_, delay);
  timer->async_wait([this, id, timer](const boost::system::error_code&) { end(id); });
}

void SessionRegistry::endAll() {
  stopped_ = true;
  sweepTimer_.cancel();
  for (Shard& shard : shards_) {
    std::unordered_map<std::string, std::shared_ptr<SessionRunner>> sessions;
    {
      std::lock_guard lock(shard.mutex);
      sessions.swap(shard.sessions);
    }
    for (auto& [id, runner] : sessions) runner->end();
  }
}

std::size_t SessionRegistry::size() const {
  std::size_t n = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    n += shard.sessions.size();
  }
  return n;
}

std::vector<std::string> SessionRegistry::identitiesOf(const std::string& browserKey) const {
  std::vector<std::string> names;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (const auto& [id, runner] : shard.sessions) {
      if (runner->browserKey() != browserKey || runner->ended()) continue;
      if (std::string name = runner->identity(); !name.empty()) names.push_back(std::move(name));
    }
  }
  return names;
}

std::chrono::milliseconds SessionRegistry::sweepInterval() const {
  using namespace std::chrono_literals;
  return std::clamp(app_.settings().sessionTimeout / 4, std::chrono::milliseconds(10),
                    std::chrono::milliseconds(1s));
}

void SessionRegistry::sweep() {
  auto deadline = std::chrono::steady_clock::now() - app_.settings().sessionTimeout;
  std::vector<std::shared_ptr<SessionRunner>> idle;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    std::erase_if(shard.sessions, [&](const auto& entry) {
      if (entry.second->lastActivity() >= deadline) return false;
      idle.push_back(entry.second);
      return true;
    });
  }
  for (auto& runner : idle) runner->end();
}

void SessionRegistry::scheduleSweep() {
  sweepTimer_.expires_after(sweepInterval());
  sweepTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec || stopped_) return;
    sweep();
    scheduleSweep();
  });
}

}  // namespace ui
