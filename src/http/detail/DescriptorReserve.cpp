/*
 * Keeps a stack of open /dev/null descriptors: the constructor and refill() top it up to `count_`,
 * and release() drops the last one.
 */
#include "DescriptorReserve.h"

#include <fcntl.h>

#include <utility>

namespace http {

DescriptorReserve::DescriptorReserve(std::size_t count) : count_(count) {
  refill();
}

bool DescriptorReserve::release() {
  if (held_.empty()) return false;
  held_.pop_back();
  return true;
}

void DescriptorReserve::refill() {
  while (held_.size() < count_) {
    base::FileDescriptor fd{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    // Out of descriptors: what was gained so far stays held.
    if (!fd.isOpen()) return;
    held_.push_back(std::move(fd));
  }
}

}  // namespace http
