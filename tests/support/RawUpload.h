// An upload sent by hand over a connection of its own, as a browser sends it but one step at a
// time: the header first, asking whether to go on, then the body, in as many parts as the
// test likes.
#pragma once

#include "HttpConnection.h"
#include "NetdiskServer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// The head of a PUT of `length` bytes as `fileName` to `page`'s upload control, as a browser
// sends it; `extraLines` are further header lines, each ending in "\r\n".
std::string uploadHead(const NetdiskPage& page, const std::string& fileName, std::uint64_t length,
                       std::string_view extraLines = {});

// read() gives the server's next answer: 100 when it takes the body, else its final answer.
class RawUpload : public HttpConnection {
 public:
  // Sends the head of an upload of `length` bytes as `fileName` by `page`'s upload control,
  // with "Expect: 100-continue". Reads give up after ten seconds.
  RawUpload(std::uint16_t port, const NetdiskPage& page, const std::string& fileName,
            std::uint64_t length);
};

}  // namespace testing_support
