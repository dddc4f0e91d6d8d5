/*
 * Builds the two strings that a WebDAV request needs, the Basic credentials and the
 * percent-encoded target, and sends requests through one HttpClient. The calls for single methods
 * all go through request(), which is where the credentials are added.
 */
#include "DavClient.h"

#include <sodium.h>

#include <cctype>
#include <stdexcept>

namespace testing_support {

std::string basicCredentials(std::string_view name, std::string_view password) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  const std::string pair = std::string(name) + ":" + std::string(password);
  // The length counts the closing null that libsodium writes: "a:b" needs 5 bytes, and the resize
  // below leaves the 4 characters "YTpi".
  std::string encoded(sodium_base64_encoded_len(pair.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(pair.data()), pair.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.find('\0'));
  return "Basic " + encoded;
}

std::string davTarget(std::initializer_list<std::string_view> segments, bool collection) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string target = "/dav";
  for (const std::string_view segment : segments) {
    target += '/';
    for (const char c : segment) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
        target += c;
      } else {
        // A space (0x20) becomes %20, and a '/' within a segment becomes %2F, so it is not read as
        // a separator.
        target += '%';
        target += kHex[byte >> 4];
        target += kHex[byte & 15];
      }
    }
  }
  if (collection || segments.size() == 0) target += '/';
  return target;
}

HttpReply DavClient::request(boost::beast::http::verb method, const std::string& target,
                             const std::string& body, std::map<std::string, std::string> headers) {
  // emplace keeps an Authorization header that the caller has passed under this same spelling.
  headers.emplace("Authorization", authorization_);
  return client_.request(method, target, body, headers);
}

HttpReply DavClient::propfind(const std::string& target, const std::string& depth) {
  return request(boost::beast::http::verb::propfind, target,
                 "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>",
                 {{"Depth", depth}, {"Content-Type", "application/xml"}});
}

}  // namespace testing_support
