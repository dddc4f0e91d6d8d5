#include "HttpClient.h"

#include <algorithm>
#include <cctype>

namespace testing_support {

namespace bhttp = boost::beast::http;

std::string HttpReply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

HttpClient::HttpClient(std::uint16_t port, std::string address, std::string pathPrefix)
    : port_(port), address_(std::move(address)), pathPrefix_(std::move(pathPrefix)) {}

HttpReply HttpClient::request(bhttp::verb method, const std::string& target,
                              const std::string& body,
                              const std::map<std::string, std::string>& headers) {
  if (!connection_) connection_.emplace(port_, std::chrono::seconds(0), address_);
  HttpConnection::Request req = makeRequest(method, pathPrefix_ + target, body);
  for (const auto& [name, value] : headers) req.set(name, value);
  const HttpConnection::Reply res = connection_->ask(std::move(req));
  HttpReply reply;
  reply.status = static_cast<int>(res.result_int());
  for (const auto& field : res) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    reply.headers[name] = std::string(field.value());
  }
  reply.body = res.body();
  if (!res.keep_alive()) connection_.reset();
  return reply;
}

}  // namespace testing_support
