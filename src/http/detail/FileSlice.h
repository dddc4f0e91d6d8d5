// A file opened for reading that shows only a window of its bytes, so a file body can send one
// byte range of a file (Beast 1.74's file body always sends from the position to the cached size).
#pragma once

#include "base/FileDescriptor.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file_base.hpp>
#include <boost/beast/core/file_posix.hpp>

#include <cstddef>
#include <cstdint>

namespace http {

class FileSlice {
 public:
  FileSlice() = default;
  // Takes over an open descriptor; the window is the whole file.
  explicit FileSlice(base::FileDescriptor fd);

  // Shows only `length` bytes from `offset` on, and moves the position to the window's start.
  void window(std::uint64_t offset, std::uint64_t length, boost::beast::error_code& ec);

  // Beast's File requirements, all relative to the window.
  bool is_open() const { return file_.is_open(); }
  int native_handle() const { return file_.native_handle(); }
  void close(boost::beast::error_code& ec);
  void open(char const* path, boost::beast::file_mode mode, boost::beast::error_code& ec);
  std::uint64_t size(boost::beast::error_code& ec) const;
  std::uint64_t pos(boost::beast::error_code& ec) const;
  void seek(std::uint64_t offset, boost::beast::error_code& ec);
  std::size_t read(void* buffer, std::size_t n, boost::beast::error_code& ec);
  std::size_t write(void const* buffer, std::size_t n, boost::beast::error_code& ec);

 private:
  void showWholeFile(boost::beast::error_code& ec);

  boost::beast::file_posix file_;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace http
