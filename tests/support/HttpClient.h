// A small blocking HTTP/1.1 client over loopback for the HTTP tests: whole requests in, answers
// with their headers by name; one connection, reused, and opened again once the server closes it.
#pragma once

#include "HttpConnection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; the last of a repeated one
  std::vector<std::string> setCookies;         // every Set-Cookie, in order
  std::string body;
  std::string header(const std::string& name) const;
};

// The Cookie header a browser that sent `cookies` sends once it has these Set-Cookie answers:
// each one's name=value takes the place of the pair of that name, or follows the others.
std::string keepCookies(const std::string& cookies, const std::vector<std::string>& setCookies);

class HttpClient {
 public:
  // Connects to `address` (loopback only: "127.0.0.1" or "::1") at the first request. Every
  // target is asked for under `pathPrefix` ("/disk": "/events" goes to "/disk/events"), as a
  // server behind a proxy under that prefix is reached.
  explicit HttpClient(std::uint16_t port, std::string address = "127.0.0.1",
                      std::string pathPrefix = {});

  // Sends one request with `headers` and reads the answer, waiting as long as it takes.
  HttpReply request(boost::beast::http::verb method, const std::string& target,
                    const std::string& body = {},
                    const std::map<std::string, std::string>& headers = {});
  HttpReply get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
    return request(boost::beast::http::verb::get, target, {}, headers);
  }

 private:
  std::uint16_t port_;
  std::string address_;
  std::string pathPrefix_;
  std::optional<HttpConnection> connection_;
};

}  // namespace testing_support
