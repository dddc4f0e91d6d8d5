#include "HttpClient.h"

#include <boost/asio/connect.hpp>

#include <algorithm>
#include <cctype>

namespace testing_support {

namespace bhttp = boost::beast::http;

std::string HttpReply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

HttpClient::HttpClient(std::uint16_t port, std::string address)
    : port_(port), address_(std::move(address)) {}

HttpClient::~HttpClient() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

void HttpClient::connect() {
  socket_ = boost::asio::ip::tcp::socket(io_);
  buffer_.clear();
  socket_.connect({boost::asio::ip::make_address(address_), port_});
}

HttpReply HttpClient::request(bhttp::verb method, const std::string& target,
                              const std::string& body,
                              const std::map<std::string, std::string>& headers) {
  if (!socket_.is_open()) connect();
  bhttp::request<bhttp::string_body> req{method, target, 11};
  req.set(bhttp::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  if (!body.empty() || method == bhttp::verb::post || method == bhttp::verb::put) {
    req.prepare_payload();
  }
  bhttp::write(socket_, req);
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(method == bhttp::verb::head);
  bhttp::read(socket_, buffer_, parser);
  auto& res = parser.get();
  HttpReply reply;
  reply.status = static_cast<int>(res.result_int());
  for (const auto& field : res) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    reply.headers[name] = std::string(field.value());
  }
  reply.body = res.body();
  if (!res.keep_alive()) {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
  return reply;
}

}  // namespace testing_support
