// Counts the open connections of each client address, so that one client cannot take all of
// the server's descriptors.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace http {

class AddressLimit {
  struct State;

 public:
  // One connection's place in its address's count, given back when the slot is destroyed or
  // assigned over. Any thread may release a slot.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    ~Slot();

   private:
    friend class AddressLimit;
    Slot(std::shared_ptr<State> state, boost::asio::ip::address address);
    void release();

    std::shared_ptr<State> state_;  // null: counts nothing
    boost::asio::ip::address address_;
  };

  // At most `perAddress` connections for each address at a time; 0 sets no limit.
  explicit AddressLimit(std::size_t perAddress);

  // A place for one more connection from `address`, or nothing when that address holds all of
  // its places already. An IPv4 address counts as one whether it comes plain or IPv4-mapped.
  // Slots may outlive the limit.
  std::optional<Slot> take(const boost::asio::ip::address& address);

 private:
  std::size_t perAddress_;
  std::shared_ptr<State> state_;
};

}  // namespace http
