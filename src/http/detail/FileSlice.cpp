/*
 * Presents the bytes from `offset_` to `offset_ + length_` as if they were a whole file: pos() and
 * seek() translate by `offset_`, and read() stops at the window's end. Opening a file resets the
 * window to all of it.
 */
#include "FileSlice.h"

#include <algorithm>

namespace http {

FileSlice::FileSlice(base::FileDescriptor fd) {
  file_.native_handle(fd.release());
  boost::beast::error_code ec;
  showWholeFile(ec);
}

void FileSlice::window(std::uint64_t offset, std::uint64_t length, boost::beast::error_code& ec) {
  offset_ = offset;
  length_ = length;
  seek(0, ec);
}

void FileSlice::close(boost::beast::error_code& ec) {
  offset_ = length_ = 0;
  file_.close(ec);
}

void FileSlice::open(char const* path, boost::beast::file_mode mode, boost::beast::error_code& ec) {
  file_.open(path, mode, ec);
  if (!ec) showWholeFile(ec);
}

std::uint64_t FileSlice::size(boost::beast::error_code& ec) const {
  ec = {};
  return length_;
}

std::uint64_t FileSlice::pos(boost::beast::error_code& ec) const {
  // A file position before the window wraps round to a huge number, which read() takes as past the
  // end.
  return file_.pos(ec) - offset_;
}

void FileSlice::seek(std::uint64_t offset, boost::beast::error_code& ec) {
  file_.seek(offset_ + offset, ec);
}

std::size_t FileSlice::read(void* buffer, std::size_t n, boost::beast::error_code& ec) {
  const std::uint64_t position = pos(ec);
  if (ec) return 0;
  // With a window of 100 bytes and the position at 90, a read of 64 is cut to 10; from 100 on it
  // is cut to 0.
  const std::uint64_t left = position < length_ ? length_ - position : 0;
  return file_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, left)), ec);
}

std::size_t FileSlice::write(void const* buffer, std::size_t n, boost::beast::error_code& ec) {
  return file_.write(buffer, n, ec);
}

void FileSlice::showWholeFile(boost::beast::error_code& ec) {
  offset_ = 0;
  length_ = file_.size(ec);
}

}  // namespace http
