/*
 * Keeps a count per client address under a mutex. take raises it and returns a Slot, whose release
 * lowers it again; the counts live in a shared State that the slots keep alive.
 */
#include "AddressLimit.h"

#include <utility>

namespace http {

namespace ip = boost::asio::ip;

struct AddressLimit::State {
  std::mutex mutex;
  std::map<ip::address, std::size_t> open;  // guarded by mutex; only addresses with some
};

namespace {

ip::address plain(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

AddressLimit::Slot::Slot(std::shared_ptr<State> state, ip::address address)
    : state_(std::move(state)), address_(address) {}

// Moving leaves other.state_ null, so the source's destructor gives nothing back and the place is
// counted once.
AddressLimit::Slot::Slot(Slot&& other) noexcept
    : state_(std::move(other.state_)), address_(other.address_) {}

AddressLimit::Slot& AddressLimit::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    address_ = other.address_;
  }
  return *this;
}

AddressLimit::Slot::~Slot() {
  release();
}

void AddressLimit::Slot::release() {
  if (!state_) return;
  {
    const std::lock_guard lock{state_->mutex};
    auto it = state_->open.find(address_);
    if (it != state_->open.end() && --it->second == 0) state_->open.erase(it);
  }
  // Outside the lock's scope: this may destroy the State, and its mutex must be unlocked by then.
  state_.reset();
}

AddressLimit::AddressLimit(std::size_t perAddress)
    : perAddress_(perAddress), state_(std::make_shared<State>()) {}

std::optional<AddressLimit::Slot> AddressLimit::take(const ip::address& address) {
  if (perAddress_ == 0) return Slot{};
  const ip::address key = plain(address);
  const std::lock_guard lock{state_->mutex};
  // A new entry starts at 0, below any limit of 1 or more, so a refusal leaves no zero entry
  // behind.
  std::size_t& open = state_->open[key];
  if (open >= perAddress_) return std::nullopt;
  ++open;
  return Slot{state_, key};
}

}  // namespace http
