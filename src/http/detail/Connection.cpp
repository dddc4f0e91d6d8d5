#include "Connection.h"

#include "BeastSupport.h"
#include "HandlerFailure.h"
#include "ResponseHead.h"
#include "http/PlainAnswer.h"
#include "http/TransferCoding.h"

#include "base/Log.h"

#include <boost/asio/dispatch.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace http {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// After an answer that ends the connection, unread input is drained this long (and this much)
// before closing, so the kernel does not reset the connection before the client reads the answer.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = std::size_t{1024} * 1024;

bool isProtocolError(beast::error_code ec) {
  return ec.category() == make_error_code(bhttp::error::bad_target).category() &&
         ec != bhttp::error::end_of_stream;
}

// The answer to a request whose body the server will not read for its Transfer-Encoding; the
// connection ends after it, since where the next request would begin is unknown.
std::optional<StringResponse> framingRefusal(const RequestHeader& request) {
  switch (transferFramingOf(request)) {
    case TransferFraming::faulty:
      return plainAnswer(bhttp::status::bad_request,
                         "Malformed request: its Transfer-Encoding does not tell where the body "
                         "ends (only \"chunked\" is read).\n");
    case TransferFraming::unsupported:
      return plainAnswer(bhttp::status::not_implemented,
                         "Transfer codings other than \"chunked\" are not supported.\n");
    case TransferFraming::none:
    case TransferFraming::chunked:
      break;
  }
  return std::nullopt;
}

}  // namespace

Connection::Connection(tcp::socket&& socket, const net::ip::address& peer,
                       const ServerOptions& options, const Router& router, AddressLimit& perAddress,
                       AddressLimit::Slot slot)
    : stream_(std::move(socket)),
      peer_(peer),
      peerAddress_(addressText(peer)),
      options_(options),
      router_(router),
      perAddress_(perAddress),
      slot_(std::move(slot)),
      bodyReader_(stream_, buffer_, options_),
      socketWait_(stream_.socket()),
      fileSender_(stream_, socketWait_, options_.bodyStallTimeout) {}

void Connection::start() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
}

void Connection::abandon() {
  close();
}

void Connection::drain() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    self->draining_ = true;
    if (self->phase_ == Phase::idle) self->close();
  });
}

void Connection::awaitNextRequest() {
  phase_ = Phase::idle;
  clientSlot_ = {};
  headerParser_.reset();
  textParser_.reset();
  upload_.reset();
  response_.reset();
  if (buffer_.size() > 0) return readHeader();
  // Between requests a connection holds no buffers: thousands of open pages each keep one
  // connection, idle but for a tick a second.
  buffer_.shrink_to_fit();
  std::string().swap(head_);
  header_ = {};
  socketWait_.await(tcp::socket::wait_read, std::chrono::steady_clock::now() + options_.idleTimeout,
                    [self = shared_from_this()](beast::error_code ec) {
                      if (ec) return self->close();
                      self->readArrived();
                    });
}

// Reads what the socket holds at once, without another trip through the event loop.
void Connection::readArrived() {
  constexpr std::size_t kReadSize = 4096;
  const ssize_t bytes = ::recv(stream_.socket().native_handle(), buffer_.prepare(kReadSize).data(),
                               kReadSize, MSG_DONTWAIT);
  if (bytes < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return awaitNextRequest();
  }
  if (bytes <= 0) return close();
  buffer_.commit(static_cast<std::size_t>(bytes));
  readHeader();
}

void Connection::readHeader() {
  phase_ = Phase::idle;
  // Until a header names another, a request is the peer's: a bad one is answered as such.
  client_ = {peer_, false, {}};
  clientAddress_ = peerAddress_;
  headerParser_.emplace();
  headerParser_->header_limit(static_cast<std::uint32_t>(
      std::min<std::size_t>(options_.headerLimit, std::numeric_limits<std::uint32_t>::max())));
  headerParser_->body_limit(kNoBodyLimit);  // each route sets its own once the header is known
  // A head the buffer holds whole already (a keep-alive client's next request) is taken at once,
  // without a trip through the event loop.
  beast::error_code ec;
  const auto headerDone = [](const HeaderParser& parser) { return parser.is_header_done(); };
  if (!parseBuffered(*headerParser_, buffer_, headerDone, ec)) {
    return onHeader(ec);
  }
  stream_.expires_after(options_.headerTimeout);
  bhttp::async_read_header(
      stream_, buffer_, *headerParser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void Connection::onHeader(beast::error_code ec) {
  phase_ = Phase::busy;
  requestStarted_ = std::chrono::steady_clock::now();
  if (ec) header_ = {};  // the answer to a head that could not be read is of no request
  if (ec == bhttp::error::header_limit) {
    return answer(plainAnswer(bhttp::status::request_header_fields_too_large,
                              "Request header too large: at most " +
                                  std::to_string(options_.headerLimit) + " bytes.\n"),
                  true);
  }
  if (isProtocolError(ec)) {
    return answer(plainAnswer(bhttp::status::bad_request, "Malformed request: " + ec.message()),
                  true);
  }
  if (ec) return close();
  stream_.expires_never();
  header_ = headerParser_->get().base();
  bodyUnread_ = !headerParser_->is_done();
  if (!admitClient()) return;
  if (auto refusal = framingRefusal(header_)) return answer(std::move(*refusal), true);
  dispatch();
}

// Finds whom the request is for; behind a trusted proxy, also takes the place it holds in its
// client's count of connections while it runs, or answers 503 when the client holds all.
bool Connection::admitClient() {
  if (!options_.trustedProxies.trusts(peer_)) return true;  // the peer's own, as readHeader set
  client_ = options_.trustedProxies.clientOf(peer_, header_);
  clientAddress_ = addressText(client_.address);
  std::optional<AddressLimit::Slot> place = perAddress_.take(client_.address);
  if (!place) {
    answer(plainAnswer(bhttp::status::service_unavailable,
                       "Too many connections from your address.\n"),
           true);
    return false;
  }
  clientSlot_ = std::move(*place);
  return true;
}

void Connection::dispatch() {
  const Router::Match match = router_.find(targetPath(toStd(header_.target())));
  const bool upload = match.upload && (!match.text || header_.method() == bhttp::verb::put);
  try {
    if (upload) return handleUpload(*match.upload);
    if (match.text) return handleText(*match.text);
  } catch (...) {
    reportFailure("accepting the request", header_);
    return answer(plainAnswer(bhttp::status::internal_server_error, "Internal error.\n"), true);
  }
  answer(textResponse(header_, bhttp::status::not_found, kPlainText, "Not found.\n"), false);
}

void Connection::handleText(const TextRoute& route) {
  const auto length = headerParser_->content_length();
  if (length && *length > route.bodyLimit) {
    return answer(bodyTooLarge(route), true);
  }
  textParser_.emplace(std::move(*headerParser_));
  textParser_->body_limit(route.bodyLimit);
  bodyReader_.begin(header_, bodyUnread_,
                    [self = shared_from_this(), &route](beast::error_code ec) {
                      if (ec) return self->close();
                      self->readTextBody(route);
                    });
}

void Connection::readTextBody(const TextRoute& route) {
  bodyReader_.read(*textParser_, [self = shared_from_this(), &route](beast::error_code ec) {
    self->onTextBody(route, ec);
  });
}

void Connection::onTextBody(const TextRoute& route, beast::error_code ec) {
  if (ec == bhttp::error::body_limit) {
    return answer(bodyTooLarge(route), true);
  }
  if (ec) return close();
  stream_.expires_never();
  bodyUnread_ = false;
  try {
    route.handle(textParser_->release(), responder());
  } catch (...) {
    reportFailure("the handler", header_);  // the dropped Responder has answered 500
  }
}

void Connection::handleUpload(const UploadRoute& route) {
  upload_.emplace(route, header_, stream_, buffer_, bodyReader_, socketWait_);
  upload_->accept(
      *headerParser_, {clientAddress(), client_.https, client_.prefix},
      [self = shared_from_this()](std::optional<Response> refusal) {
        // An answer without the body keeps the connection when no body is left unread, except
        // for PUT, which is always closed after one.
        if (refusal) {
          return self->answer(std::move(*refusal), self->header_.method() == bhttp::verb::put);
        }
        self->bodyReader_.begin(self->header_, self->bodyUnread_, [self](beast::error_code ec) {
          if (ec) return self->close();
          self->receiveUpload();
        });
      });
}

void Connection::receiveUpload() {
  upload_->receive(bodyUnread_, [self = shared_from_this()](UploadReceiver::Ending ending) {
    self->onUploadEnded(std::move(ending));
  });
}

void Connection::onUploadEnded(UploadReceiver::Ending ending) {
  switch (ending.kind) {
    case UploadReceiver::Ending::Kind::Stored:
      stream_.expires_never();
      bodyUnread_ = false;
      return upload_->complete(responder());
    case UploadReceiver::Ending::Kind::Failed:
      return answer(std::move(*ending.answer), true);
    case UploadReceiver::Ending::Kind::Broken:
      return close();  // drops the partial file
  }
}

Responder Connection::responder() {
  return Responder{[self = shared_from_this()](Response response) {
                     net::dispatch(self->stream_.get_executor(),
                                   [self, response = std::move(response)]() mutable {
                                     self->answer(std::move(response), false);
                                   });
                   },
                   clientAddress(), client_.https, client_.prefix};
}

const std::string& Connection::clientAddress() const {
  return clientAddress_;
}

StringResponse Connection::bodyTooLarge(const TextRoute& route) const {
  return plainAnswer(
      bhttp::status::payload_too_large,
      "Request body too large: at most " + std::to_string(route.bodyLimit) + " bytes.\n");
}

void Connection::answer(Response response, bool close) {
  closeAfterWrite_ = close || bodyUnread_ || !keepsAlive(header_) || draining_;
  response_ = std::move(response);
  std::visit([this](auto& r) { stamp(r); }, *response_);
  if (header_.method() == bhttp::verb::head) {
    response_ = std::visit([](auto& r) -> Response { return StringResponse{std::move(r.base())}; },
                           *response_);
  }
  std::visit(
      [this](auto& r) {
        answerStatus_ = r.result_int();
        answerBytes_ = r.payload_size().value_or(0);
      },
      *response_);
  std::visit([this](auto& r) { write(r); }, *response_);
}

// Only the path: a query may carry a session's id, and headers its cookie. An answer whose
// writing broke off (the client went, or stalled) is told apart as `access_broken`.
void Connection::logAccess(bool broken) const {
  if (!base::logsAccess()) return;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - requestStarted_);
  base::logAccess(broken ? "access_broken" : "access",
                  {{"client", clientAddress()},
                   {"method", toStd(header_.method_string())},
                   {"path", targetPath(toStd(header_.target()))},
                   {"status", answerStatus_},
                   {"bytes", answerBytes_},
                   {"ms", took.count()}});
}

void Connection::logCutOff() const {
  base::log(base::LogLevel::warn, "transfer_cut_off",
            {{"client", clientAddress()},
             {"method", toStd(header_.method_string())},
             {"path", targetPath(toStd(header_.target()))}});
}

std::array<StampedField, 3> Connection::stampedFields() const {
  return {{{"Server", options_.serverName},
           {"X-Content-Type-Options", "nosniff"},
           // No page of another site may frame ours (and trick a click out of the visitor).
           {"Content-Security-Policy", "frame-ancestors 'self'"}}};
}

// An answer in memory gets the stamped fields as its head is written (write), without a field
// of Beast's allocated for each.
template <class Body>
void Connection::stamp(bhttp::response<Body>& response) {
  constexpr bool kInMemory = std::is_same_v<Body, bhttp::string_body>;
  if constexpr (!kInMemory) {
    for (const StampedField& field : stampedFields()) {
      response.set(toBeast(field.name), toBeast(field.value));
    }
  }
  // A body held whole in memory goes with its length, never chunked.
  if (kInMemory ? response.chunked() || !response.has_content_length()
                : !response.has_content_length() && !response.chunked()) {
    response.prepare_payload();
  }
  if (closeAfterWrite_) response.keep_alive(false);
  closeAfterWrite_ = response.need_eof();
}

void Connection::write(StringResponse& response) {
  head_.clear();
  const auto stamped = stampedFields();
  appendHead(response.base(), stamped, head_);
  unsent_ = {net::buffer(head_), net::buffer(response.body())};
  writeNext();
}

// Piece by piece, so that a client that stops reading a download is dropped after the same pause
// as one that stops sending an upload, however long the whole transfer takes.
void Connection::writeNext() {
  stream_.expires_after(options_.bodyStallTimeout);
  stream_.async_write_some(unsent_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t sent) {
                             if (ec) return self->onWriteFailed();
                             for (auto& piece : self->unsent_) {
                               const std::size_t taken = std::min(sent, piece.size());
                               piece += taken;
                               sent -= taken;
                             }
                             if (net::buffer_size(self->unsent_) > 0) return self->writeNext();
                             self->onWritten();
                           });
}

void Connection::write(FileResponse& response) {
  fileSender_.send(response, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return self->onWriteFailed();
    self->onWritten();
  });
}

void Connection::onWriteFailed() {
  logAccess(true);
  close();
}

void Connection::onWritten() {
  logAccess(false);
  if (!closeAfterWrite_ && !draining_) return awaitNextRequest();
  phase_ = Phase::lingering;
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  buffer_.clear();
  drained_ = 0;
  stream_.expires_after(kLingerTime);
  drainThenClose();
}

void Connection::drainThenClose() {
  if (drained_ > kLingerBytes) return close();
  stream_.async_read_some(buffer_.prepare(std::size_t{16} * 1024),
                          [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                            if (ec) return self->close();
                            self->drained_ += bytes;
                            self->drainThenClose();
                          });
}

void Connection::close() {
  if (upload_) upload_->abandon();
  stream_.close();
  phase_ = Phase::closed;
  slot_ = {};  // the connection may live on until a handler answers; its socket does not
  clientSlot_ = {};
}

}  // namespace http
