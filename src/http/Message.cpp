/*
 * Carries out the one-time answer of a Responder and the helpers that build text answers and take
 * request targets apart. Holding `state_` is the right to answer: send() gives it up, and the
 * destructor spends what is left on a 500.
 */
#include "Message.h"

#include "Percent.h"
#include "http/detail/BeastSupport.h"

#include <stdexcept>

namespace http {

Responder::~Responder() {
  // Null once send() has run or the Responder was moved from, so neither case answers twice.
  if (!state_ || !state_->sink) return;
  // The request is not at hand here, so the version is fixed at 11, Beast's number for HTTP/1.1.
  StringResponse fallback{bhttp::status::internal_server_error, 11};
  fallback.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  fallback.body() = "Internal error: the request's handler gave no answer.\n";
  fallback.prepare_payload();
  try {
    state_->sink(std::move(fallback));
  } catch (...) {
    // A destructor must not throw; the connection then closes when it notices nothing comes.
  }
}

void Responder::send(Response response) {
  if (!state_) throw std::logic_error("Responder::send: this request was already answered");
  // Given up before the call, so a sink that throws cannot make the destructor answer again; the
  // local keeps the sink alive while it runs.
  auto state = std::move(state_);
  state->sink(std::move(response));
}

std::string addressText(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

Framing::Framing(const RequestHeader& request)
    : version(request.version()), keepAlive(keepsAlive(request)) {}

StringResponse textResponse(Framing request, bhttp::status status, std::string_view contentType,
                            std::string body) {
  StringResponse response{status, request.version};
  response.set(bhttp::field::content_type, toBeast(contentType));
  response.keep_alive(request.keepAlive);
  response.body() = std::move(body);
  // Sets Content-Length from the body, so it must follow the body's assignment.
  response.prepare_payload();
  return response;
}

std::string_view targetPath(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

std::string queryParam(std::string_view target, std::string_view name) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto equals = pair.find('=');
    // Names are compared decoded, so "%61=1" matches "a"; a name that does not decode is skipped.
    // The first match wins: "a=1&a=2" gives "1".
    const auto key = percentDecode(pair.substr(0, equals), true);
    if (!key || *key != name) continue;
    if (equals == std::string_view::npos) return {};
    const std::string_view raw = pair.substr(equals + 1);
    // A value that does not decode is returned as it was sent.
    return percentDecode(raw, true).value_or(std::string(raw));
  }
  return {};
}

}  // namespace http
