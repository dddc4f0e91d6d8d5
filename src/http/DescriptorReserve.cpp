/*
 * Keeps up to `count_` descriptors open on /dev/null, so that release() can give one back to the
 * process when another is needed and refill() can restore it later.
 */
#include "DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace http {

DescriptorReserve::DescriptorReserve(std::size_t count) : count_(count) {
  refill();
}

DescriptorReserve::~DescriptorReserve() {
  for (int fd : held_) ::close(fd);
}

bool DescriptorReserve::release() {
  if (held_.empty()) return false;
  ::close(held_.back());
  held_.pop_back();
  return true;
}

void DescriptorReserve::refill() {
  while (held_.size() < count_) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A failed open leaves the reserve short; the next refill() tries again.
    if (fd < 0) return;
    held_.push_back(fd);
  }
}

}  // namespace http
