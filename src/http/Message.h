// Request and response types shared by the server and the handlers plugged into it.
#pragma once

#include "http/detail/FileSlice.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

// Beast 1.74 uses boost::string_view throughout; these bridge it and the standard library.
inline std::string_view toStd(beast::string_view text) {
  return {text.data(), text.size()};
}
inline beast::string_view toBeast(std::string_view text) {
  return {text.data(), text.size()};
}

using Fields = bhttp::fields;
using RequestHeader = bhttp::request_header<Fields>;
using StringRequest = bhttp::request<bhttp::string_body>;
using StringResponse = bhttp::response<bhttp::string_body>;
// A file body that can send a byte range of the file, not only all of it.
using FileBody = bhttp::basic_file_body<FileSlice>;
using FileResponse = bhttp::response<FileBody>;

// What a handler answers: a text body held in memory, or a file streamed from disk.
using Response = std::variant<StringResponse, FileResponse>;

// Hands a handler's answer back to the connection that asked.
//
// A Responder is move-only and must be called exactly once, from any thread; the connection
// writes the answer on its own executor (at once when called there). Dropping a Responder uncalled
// answers 500, so a handler that throws or forgets cannot leave a browser waiting forever.
class Responder {
 public:
  using Sink = std::function<void(Response)>;
  explicit Responder(Sink sink, std::string clientAddress = {}, bool viaHttps = false,
                     std::string pathPrefix = {})
      : state_(std::make_unique<State>(std::move(sink))),
        clientAddress_(std::move(clientAddress)),
        viaHttps_(viaHttps),
        pathPrefix_(std::move(pathPrefix)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  ~Responder();

  void send(Response response);

  // The IP address of the client that sent the request, as text ("127.0.0.1", "::1"): the peer,
  // or behind a trusted proxy the client it names (see TrustedProxies). An IPv4-mapped IPv6
  // address is shown as plain IPv4. Empty when the peer was not known. Still readable after
  // send().
  const std::string& clientAddress() const { return clientAddress_; }
  // Whether a trusted proxy said the client reached it over HTTPS.
  bool viaHttps() const { return viaHttps_; }
  // The path a trusted proxy serves the program under (TrustedProxies: ForwardedClient::prefix);
  // empty when none said so.
  const std::string& pathPrefix() const { return pathPrefix_; }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
  };
  std::unique_ptr<State> state_;
  std::string clientAddress_;
  bool viaHttps_ = false;
  std::string pathPrefix_;
};

// The text form of a peer's address as Responder::clientAddress() gives it.
std::string addressText(const boost::asio::ip::address& address);

// What an answer takes from its request: the HTTP version and whether the client keeps the
// connection open. A handler that answers later keeps this rather than the whole header.
struct Framing {
  Framing(const RequestHeader& request);  // implicit: wherever a framing goes, a header will do
  unsigned version;
  bool keepAlive;
};

// A plain answer with a text body: status, content type and body, version and keep-alive taken
// from the request. The server's name is added by the connection.
StringResponse textResponse(Framing request, bhttp::status status, std::string_view contentType,
                            std::string body);

// The path part of a request target, without query string; not percent-decoded.
std::string_view targetPath(std::string_view target);

// The value of one query parameter, percent-decoded; empty when absent.
std::string queryParam(std::string_view target, std::string_view name);

}  // namespace http
