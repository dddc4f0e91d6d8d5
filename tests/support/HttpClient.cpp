/*
 * Sends requests over one kept connection and copies each answer into a plain HttpReply; a
 * separate helper merges Set-Cookie values into a Cookie header. The first request opens the
 * connection, and a reply that does not keep it alive drops it, so that the next request opens
 * another.
 */
#include "HttpClient.h"

#include <algorithm>
#include <cctype>

namespace testing_support {

namespace bhttp = boost::beast::http;

std::string HttpReply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// "a=1; b=2" with a new "a=3; Path=/" gives "a=3; b=2": attributes are dropped, and a replaced
// cookie keeps its place.
std::string keepCookies(const std::string& cookies, const std::vector<std::string>& setCookies) {
  std::vector<std::string> pairs;
  for (std::size_t at = 0; at < cookies.size();) {
    const std::size_t end = std::min(cookies.find(';', at), cookies.size());
    std::string pair = cookies.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    if (!pair.empty()) pairs.push_back(pair);
    at = end + 1;
  }
  for (const std::string& set : setCookies) {
    const std::string pair = set.substr(0, set.find(';'));
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    // The '=' stays in the name, so that "a=" does not match the pair "ab=1".
    const std::string name = pair.substr(0, equals + 1);
    auto same = std::find_if(pairs.begin(), pairs.end(),
                             [&name](const std::string& p) { return p.starts_with(name); });
    if (same == pairs.end()) {
      pairs.push_back(pair);
    } else {
      *same = pair;
    }
  }
  std::string header;
  for (const std::string& pair : pairs) header += (header.empty() ? "" : "; ") + pair;
  return header;
}

HttpClient::HttpClient(std::uint16_t port, std::string address, std::string pathPrefix)
    : port_(port), address_(std::move(address)), pathPrefix_(std::move(pathPrefix)) {}

HttpReply HttpClient::request(bhttp::verb method, const std::string& target,
                              const std::string& body,
                              const std::map<std::string, std::string>& headers) {
  if (!connection_) connection_.emplace(port_, std::chrono::seconds(0), address_);
  HttpConnection::Request req = makeRequest(method, pathPrefix_ + target, body);
  // set() replaces a field of the same name, so the caller's headers win over those from
  // makeRequest.
  for (const auto& [name, value] : headers) req.set(name, value);
  const HttpConnection::Reply res = connection_->ask(std::move(req));
  HttpReply reply;
  reply.status = static_cast<int>(res.result_int());
  for (const auto& field : res) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // A repeated field keeps only its last value here, which is why each Set-Cookie is also
    // collected in a list.
    reply.headers[name] = std::string(field.value());
    if (field.name() == bhttp::field::set_cookie) reply.setCookies.emplace_back(field.value());
  }
  reply.body = res.body();
  if (!res.keep_alive()) connection_.reset();
  return reply;
}

}  // namespace testing_support
