// Fuzzes a request head as the server reads it: Beast's parser under the server's header limit,
// then our own reading of it: the body's framing, the target's path and query, the route, the
// browser-key cookies, and a published file's conditional, Range and download-name handling.
#include "FuzzSupport.h"

#include "http/HttpDate.h"
#include "http/Message.h"
#include "http/Router.h"
#include "http/Server.h"
#include "http/StaticFiles.h"
#include "http/TransferCoding.h"
#include "ui/session/WebApp.h"

#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <variant>
#include <vector>

using fuzz::require;
namespace bhttp = http::bhttp;

namespace {

const http::Router& routes() {
  static const http::Router router = [] {
    http::Router r;
    for (const char* path : {"/", "/events", "/files/", "/client/"}) r.text(path, {});
    r.upload("/upload", {});
    return r;
  }();
  return router;
}

std::optional<std::uint64_t> number(std::string_view& text, char end) {
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr == text.data() + text.size() || *ptr != end) return std::nullopt;
  text.remove_prefix(ptr - text.data() + 1);
  return value;
}

// A 206 names "bytes first-last/size" with first <= last < size and sends last - first + 1 bytes.
void checkPart(std::string_view contentRange, std::uint64_t contentLength) {
  require(contentRange.starts_with("bytes "), "a part names its range in bytes");
  contentRange.remove_prefix(6);
  const auto first = number(contentRange, '-');
  const auto last = number(contentRange, '/');
  std::uint64_t size = 0;
  const auto [ptr, ec] =
      std::from_chars(contentRange.data(), contentRange.data() + contentRange.size(), size);
  require(first && last && ec == std::errc{} && ptr == contentRange.data() + contentRange.size(),
          "a part's Content-Range reads as first-last/size");
  require(*first <= *last && *last < size, "a part lies within the file");
  require(contentLength == *last - *first + 1, "a part sends exactly its range");
}

template <class Message>
void checkAnswer(const Message& response, bool bodiless) {
  for (const auto& field : response) {
    const std::string_view value = http::toStd(field.value());
    require(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
            "no header value can end its line early");
  }
  switch (response.result()) {
    case bhttp::status::ok:
    case bhttp::status::not_modified:
    case bhttp::status::not_found:
    case bhttp::status::method_not_allowed:
    case bhttp::status::precondition_failed:
    case bhttp::status::range_not_satisfiable:
      return;
    case bhttp::status::partial_content: {
      const auto length = response.payload_size();
      const auto declared = response.find(bhttp::field::content_length);
      require(declared != response.end(), "a part declares its length");
      std::uint64_t value = 0;
      std::string_view text = http::toStd(declared->value());
      std::from_chars(text.data(), text.data() + text.size(), value);
      if (!bodiless) require(length == value, "a part's body is as long as it says");
      return checkPart(http::toStd(response[bhttp::field::content_range]), value);
    }
    default:
      require(false, "a published file is answered 200, 206, 304, 404, 405, 412 or 416");
  }
}

// A HEAD answer declares the length of a body that it leaves out.
void checkAnswer(const http::Response& response, const http::RequestHeader& request) {
  const bool bodiless = request.method() == bhttp::verb::head;
  std::visit([&](const auto& message) { checkAnswer(message, bodiless); }, response);
}

void checkDates(const http::RequestHeader& head) {
  for (const auto field : {bhttp::field::if_modified_since, bhttp::field::if_range}) {
    const auto date = http::parseHttpDate(http::toStd(head[field]));
    if (date) {
      require(http::parseHttpDate(http::formatHttpDate(*date)) == date,
              "a date read from a header reads the same once written");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::size_t headerLimit = http::ServerOptions{}.headerLimit;
  bhttp::request_parser<bhttp::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(headerLimit));
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_header_done()) return 0;
  const http::RequestHeader& head = parser.get().base();
  // The server reads a body under Transfer-Encoding only where Beast finds its end by chunks.
  if (http::transferFramingOf(head) == http::TransferFraming::chunked) {
    require(parser.chunked(), "a body the server reads as chunked is one Beast reads so");
  }

  const std::string_view target = http::toStd(head.target());
  const std::string_view path = http::targetPath(target);
  require(target.starts_with(path), "a target's path is where it begins");
  (void)http::queryParam(target, "sid");
  (void)http::queryParam(target, "id");
  (void)routes().find(path);

  const std::vector<ui::BrowserKey> keys = ui::WebApp::browserKeysOf(head);
  for (auto key = keys.begin(); key != keys.end(); ++key) {
    const std::string text = key->text();
    const auto [first, last] = head.equal_range(http::bhttp::field::cookie);
    require(std::any_of(first, last,
                        [&](const auto& field) {
                          return http::toStd(field.value()).find(text) != std::string_view::npos;
                        }),
            "a browser key is the text of one in a cookie");
    require(std::find(keys.begin(), key, *key) == key, "each browser key comes once");
  }

  checkDates(head);
  static const http::StaticFiles published("/client/", fuzz::PublishedFolder::get().path());
  checkAnswer(published.serve(head), head);
  // A download names the file as its entry's title, here one the target brings.
  checkAnswer(published.serveFile(head, "a.txt", true, http::queryParam(target, "name")), head);
  return 0;
}
