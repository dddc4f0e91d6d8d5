// A few descriptors held back for when the process has run out of them.
//
// When accept(2) fails for want of a descriptor, the waiting connection stays in the listen
// queue and the next accept fails the same way, while its client waits for nothing. Giving
// back one held descriptor lets the server take that connection, tell its client the server
// is busy and close it, then hold the descriptor again.
#pragma once

#include "base/FileDescriptor.h"

#include <cstddef>
#include <vector>

namespace http {

class DescriptorReserve {
 public:
  // Holds `count` descriptors (opened on /dev/null) as far as the process has them.
  explicit DescriptorReserve(std::size_t count);

  // Closes one held descriptor; false when none is held.
  bool release();
  // Holds `count` again, as far as the process has descriptors to spare.
  void refill();

 private:
  std::size_t count_;
  std::vector<base::FileDescriptor> held_;
};

}  // namespace http
