// Sends an answer whose body is a file (or a byte range of one): the header through Beast, the
// body from the page cache to the socket with sendfile(2), never through a buffer.
#pragma once

#include "SocketWait.h"
#include "http/Message.h"

#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

namespace http {

class FileSender {
 public:
  // Called on the connection's event loop with the error that ended the answer, if any. It holds
  // the connection alive while the answer goes out.
  using Done = std::function<void(beast::error_code)>;

  // A client that stops reading for `stallTimeout` is dropped, however long the whole file.
  FileSender(beast::tcp_stream& stream, SocketWait& wait, std::chrono::seconds stallTimeout)
      : stream_(stream), wait_(wait), stallTimeout_(stallTimeout) {}

  // Sends `response`, which must stay put until `done` is called.
  void send(FileResponse& response, Done done);

 private:
  void sendFrom(int file, std::uint64_t offset, std::uint64_t left, Done done);

  beast::tcp_stream& stream_;
  SocketWait& wait_;
  std::chrono::seconds stallTimeout_;
};

}  // namespace http
