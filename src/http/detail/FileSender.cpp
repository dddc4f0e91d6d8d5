/*
 * Sends a file-backed answer in two stages: Beast writes the header asynchronously, then
 * sendFrom() loops over sendfile(2) until the window is sent. When the socket takes no more,
 * sendFrom() waits through SocketWait and is called again with the offset and count reached, so no
 * progress is kept in members. `done` is moved along from stage to stage and called at the end or
 * at the first error.
 */
#include "FileSender.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include <sys/sendfile.h>
#include <unistd.h>

namespace http {
namespace {

// Most that one sendfile(2) call is asked for, so one connection cannot hog an I/O thread.
constexpr std::uint64_t kSendFileStep = std::uint64_t{4} * 1024 * 1024;

beast::error_code lastError() {
  return {errno, boost::system::system_category()};
}

}  // namespace

void FileSender::send(FileResponse& response, Done done) {
  // The write outlives this call, so its handler shares ownership of the serializer.
  auto serializer = std::make_shared<bhttp::response_serializer<FileBody>>(response);
  stream_.expires_after(stallTimeout_);
  bhttp::async_write_header(stream_, *serializer,
                            [this, serializer, &response, done = std::move(done)](
                                beast::error_code ec, std::size_t) mutable {
                              if (ec) return done(ec);
                              // Beast's timeout does not cover the system calls that follow; from
                              // here the deadline given to SocketWait limits a stall.
                              stream_.expires_never();
                              // The body's window starts at the file's position (StaticFiles seeks
                              // it there).
                              const int file = response.body().file().native_handle();
                              const off_t start = ::lseek(file, 0, SEEK_CUR);
                              if (start < 0) return done(lastError());
                              // A full socket must make sendfile(2) return EAGAIN instead of
                              // blocking the I/O thread.
                              stream_.socket().native_non_blocking(true, ec);
                              if (ec) return done(ec);
                              sendFrom(file, static_cast<std::uint64_t>(start),
                                       response.body().size(), std::move(done));
                            });
}

void FileSender::sendFrom(int file, std::uint64_t offset, std::uint64_t left, Done done) {
  const int socket = stream_.socket().native_handle();
  while (left > 0) {
    // Given a position, sendfile(2) leaves the file's own one alone, so `offset` is advanced by
    // hand. A 10 MiB body takes at least three calls: 4, 4 and 2 MiB.
    auto position = static_cast<off_t>(offset);
    const ssize_t sent = ::sendfile(socket, file, &position,
                                    static_cast<std::size_t>(std::min(left, kSendFileStep)));
    if (sent > 0) {
      offset += static_cast<std::uint64_t>(sent);
      left -= static_cast<std::uint64_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return wait_.await(
          SocketWait::Socket::wait_write, std::chrono::steady_clock::now() + stallTimeout_,
          [this, file, offset, left, done = std::move(done)](beast::error_code ec) mutable {
            if (ec) return done(ec);
            sendFrom(file, offset, left, std::move(done));
          });
    }
    // The file shrank under us when sendfile(2) sent nothing.
    return done(sent < 0 ? lastError() : make_error_code(boost::system::errc::io_error));
  }
  done(beast::error_code{});
}

}  // namespace http
