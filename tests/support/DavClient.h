// A WebDAV client for the HTTP tests: requests to the door below /dav as one account, with
// Basic credentials on each, and the paths of the tree written as the door's hrefs are.
#pragma once

#include "HttpClient.h"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace testing_support {

// "Basic " and the base64 of "name:password".
std::string basicCredentials(std::string_view name, std::string_view password);

// The target of a path of the tree: "/dav/" and each of `segments` percent-encoded, joined by
// '/'; `collection` adds a trailing '/'.
std::string davTarget(std::initializer_list<std::string_view> segments, bool collection = false);

class DavClient {
 public:
  DavClient(std::uint16_t port, std::string name, std::string password)
      : client_(port), authorization_(basicCredentials(name, password)) {}

  HttpReply request(boost::beast::http::verb method, const std::string& target,
                    const std::string& body = {}, std::map<std::string, std::string> headers = {});
  // PROPFIND with `depth` and an allprop body.
  HttpReply propfind(const std::string& target, const std::string& depth = "1");
  HttpReply put(const std::string& target, const std::string& body) {
    return request(boost::beast::http::verb::put, target, body);
  }
  HttpReply get(const std::string& target) {
    return request(boost::beast::http::verb::get, target);
  }

 private:
  HttpClient client_;
  std::string authorization_;
};

}  // namespace testing_support
