/*
 * Writes the head of an upload request by hand and sends it over a raw connection, leaving the
 * body to the caller.
 */
#include "RawUpload.h"

namespace testing_support {

std::string uploadHead(const NetdiskPage& page, const std::string& fileName, std::uint64_t length,
                       std::string_view extraLines) {
  // The file name goes in as given, while NetdiskServer::put percent-encodes it. The last line end
  // makes the blank line that closes the head.
  return "PUT /upload?sid=" + page.sid + "&id=" + std::to_string(page.id("upFile")) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + page.cookie + "\r\nX-File-Name: " + fileName +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n" + std::string(extraLines) +
         "\r\n";
}

RawUpload::RawUpload(std::uint16_t port, const NetdiskPage& page, const std::string& fileName,
                     std::uint64_t length)
    : HttpConnection(port, std::chrono::seconds(10)) {
  sendRaw(uploadHead(page, fileName, length, "Expect: 100-continue\r\n"));
}

}  // namespace testing_support
