#include "Connection.h"

#include "BeastSupport.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace http {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// A body may start slowly (TCP slow start, a busy disk on the client) before its rate is judged.
constexpr auto kRateGrace = std::chrono::seconds(10);
// After an answer that ends the connection, unread input is drained this long (and this much)
// before closing, so the kernel does not reset the connection before the client reads the answer.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = std::size_t{1024} * 1024;
// Not boost::none: Beast 1.74 compares a Content-Length with an empty limit as exceeding it.
constexpr std::uint64_t kNoBodyLimit = std::numeric_limits<std::uint64_t>::max();
// A chunked upload goes through Beast's parser, which reads a body 64 KiB at a time.
constexpr std::size_t kUploadReadSize = std::size_t{64} * 1024;
// An upload of known length moves from the socket to its file through a pipe with splice(2),
// never through a buffer of ours, as much as the pipe holds at a time.
constexpr std::size_t kPipeSize = std::size_t{1024} * 1024;
// Most one turn of an upload moves before the I/O thread's other connections get their turn.
constexpr std::uint64_t kSpliceTurn = std::uint64_t{16} * 1024 * 1024;
// Most that one sendfile(2) call is asked for, so one connection cannot hog an I/O thread.
constexpr std::uint64_t kSendFileStep = std::uint64_t{4} * 1024 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr const char* kPlainText = "text/plain; charset=utf-8";

bool isProtocolError(beast::error_code ec) {
  return ec.category() == make_error_code(bhttp::error::bad_target).category() &&
         ec != bhttp::error::end_of_stream;
}

std::error_code lastError() {
  return {errno, std::generic_category()};
}

// The error of a write to an upload's file, as Beast's file body reports it, told apart from
// the connection's own errors: only the former are answered.
std::optional<std::error_code> fileWriteError(beast::error_code ec) {
  if (ec.category() != boost::system::system_category() &&
      ec.category() != boost::system::generic_category()) {
    return std::nullopt;
  }
  switch (ec.value()) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
      return std::error_code(ec.value(), std::generic_category());
    default:
      return std::nullopt;
  }
}

void reportFailure(std::string_view what, const RequestHeader& request) {
  std::string_view reason = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  std::cerr << "http: " << what << " for " << request.method_string() << ' '
            << targetPath(toStd(request.target())) << " failed: " << reason << '\n';
}

std::string peerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? std::string() : addressText(peer.address());
}

}  // namespace

Connection::Connection(tcp::socket&& socket, const ServerOptions& options, const Router& router,
                       AddressLimit::Slot slot)
    : stream_(std::move(socket)),
      clientAddress_(peerAddress(stream_.socket())),
      options_(options),
      router_(router),
      slot_(std::move(slot)),
      stall_(stream_.get_executor()) {}

void Connection::start() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
}

void Connection::abandon() {
  close();
}

void Connection::awaitNextRequest() {
  textParser_.reset();
  uploadParser_.reset();
  response_.reset();
  if (buffer_.size() > 0) return readHeader();
  stream_.expires_after(options_.idleTimeout);
  stream_.async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                            if (ec) return self->close();
                            self->buffer_.commit(bytes);
                            self->readHeader();
                          });
}

void Connection::readHeader() {
  headerParser_.emplace();
  headerParser_->header_limit(static_cast<std::uint32_t>(
      std::min<std::size_t>(options_.headerLimit, std::numeric_limits<std::uint32_t>::max())));
  headerParser_->body_limit(kNoBodyLimit);  // each route sets its own once the header is known
  stream_.expires_after(options_.headerTimeout);
  bhttp::async_read_header(
      stream_, buffer_, *headerParser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void Connection::onHeader(beast::error_code ec) {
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
  dispatch();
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
  startBody([self = shared_from_this(), &route] {
    self->readBody(*self->textParser_,
                   [self, &route](beast::error_code ec) { self->onTextBody(route, ec); });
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
  if (header_.method() == bhttp::verb::put &&
      header_.find(bhttp::field::content_length) == header_.end()) {
    return answer(
        plainAnswer(bhttp::status::length_required, "An upload needs a Content-Length header.\n"),
        true);
  }
  UploadRoute::Decision decision = route.accept(header_);
  if (decision.refusal) return answer(std::move(*decision.refusal), true);
  if (!decision.file) {
    return answer(plainAnswer(bhttp::status::internal_server_error,
                              "Internal error: the upload has nowhere to go.\n"),
                  true);
  }
  uploadParser_.emplace(std::move(*headerParser_));
  uploadParser_->body_limit(kNoBodyLimit);
  beast::error_code ec;
  uploadParser_->get().body().open(decision.file->c_str(), beast::file_mode::write_new, ec);
  if (ec) {
    std::cerr << "http: cannot create upload file " << *decision.file << ": " << ec.message()
              << '\n';
    if (route.failed) {
      return answer(route.failed(header_, std::error_code(ec.value(), std::generic_category())),
                    true);
    }
    return answer(plainAnswer(bhttp::status::internal_server_error,
                              "Internal error: the upload could not be stored.\n"),
                  true);
  }
  uploadFile_ = std::move(decision.file);
  uploadRoute_ = &route;
  const auto length = uploadParser_->content_length();
  if (!length || uploadParser_->chunked()) {
    buffer_.reserve(kUploadReadSize);  // reads are as large as the buffer's free room
    return startBody([self = shared_from_this(), &route] {
      self->readBody(*self->uploadParser_,
                     [self, &route](beast::error_code ec) { self->onUploadBody(route, ec); });
    });
  }
  startBody([self = shared_from_this(), &route, left = bodyUnread_ ? *length : 0] {
    self->storeBuffered(route, left);
  });
}

// The header read may have taken the body's start (or all of it) into the buffer already.
void Connection::storeBuffered(const UploadRoute& route, std::uint64_t left) {
  const std::size_t buffered =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left));
  if (auto error = storeUploadBytes(static_cast<const char*>(buffer_.data().data()), buffered)) {
    return failUpload(route, error);
  }
  buffer_.consume(buffered);
  left -= buffered;
  if (left > 0 && !openUploadPipe()) {
    std::cerr << "http: cannot open a pipe for an upload: " << std::strerror(errno) << '\n';
    return close();
  }
  spliceBody(route, left);
}

bool Connection::openUploadPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  uploadPipe_.emplace();
  uploadPipe_->read = ends[0];
  uploadPipe_->write = ends[1];
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kPipeSize));  // if refused: smaller steps
  return true;
}

Connection::BodyPipe::~BodyPipe() {
  if (read >= 0) ::close(read);
  if (write >= 0) ::close(write);
}

// Moves what the socket has into the file until it has no more for now, at most one turn.
void Connection::spliceBody(const UploadRoute& route, std::uint64_t left) {
  const int socket = stream_.socket().native_handle();
  for (std::uint64_t turn = 0; left > 0 && turn < kSpliceTurn;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPipeSize));
    const ssize_t moved = ::splice(socket, nullptr, uploadPipe_->write, nullptr, step,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && errno == EAGAIN) return awaitBody(route, left);
    if (moved <= 0) return close();  // the client went away before the end: drops the file
    if (auto error = drainPipe(static_cast<std::size_t>(moved))) return failUpload(route, error);
    left -= static_cast<std::uint64_t>(moved);
    turn += static_cast<std::uint64_t>(moved);
    bodyBytes_ += static_cast<std::uint64_t>(moved);
  }
  if (left == 0) {
    uploadPipe_.reset();
    return onUploadBody(route, beast::error_code{});
  }
  net::post(stream_.get_executor(),
            [self = shared_from_this(), &route, left] { self->spliceBody(route, left); });
}

std::error_code Connection::drainPipe(std::size_t size) {
  const int file = uploadParser_->get().body().file().native_handle();
  while (size > 0) {
    const ssize_t moved = ::splice(uploadPipe_->read, nullptr, file, nullptr, size, SPLICE_F_MOVE);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return lastError();
    if (moved == 0) return std::make_error_code(std::errc::io_error);
    size -= static_cast<std::size_t>(moved);
  }
  return {};
}

void Connection::awaitBody(const UploadRoute& route, std::uint64_t left) {
  stall_.expires_at(bodyDeadline());
  stall_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->stream_.socket().cancel();
  });
  stream_.socket().async_wait(tcp::socket::wait_read,
                              [self = shared_from_this(), &route, left](beast::error_code ec) {
                                self->stall_.cancel();
                                if (ec) return self->close();
                                self->spliceBody(route, left);
                              });
}

std::error_code Connection::storeUploadBytes(const char* data, std::size_t size) {
  const int file = uploadParser_->get().body().file().native_handle();
  bodyBytes_ += size;
  while (size > 0) {
    const ssize_t written = ::write(file, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return lastError();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

void Connection::onUploadBody(const UploadRoute& route, beast::error_code ec) {
  if (auto error = ec ? fileWriteError(ec) : std::nullopt) return failUpload(route, *error);
  if (ec) return close();  // drops the partial file
  stream_.expires_never();
  bodyUnread_ = false;
  auto& body = uploadParser_->get().body();
  const std::uint64_t bytes = body.file().pos(ec);
  body.close();
  const std::filesystem::path file = std::move(*uploadFile_);
  uploadFile_.reset();
  uploadRoute_ = nullptr;
  try {
    route.complete(header_, file, bytes, responder());
  } catch (...) {
    reportFailure("the upload's completion", header_);
  }
}

// The file could not take the body: it goes, and the client hears why, as with any answer
// given before the body was read; the rest of the body is drained for a while, then the
// connection closes.
void Connection::failUpload(const UploadRoute& route, std::error_code error) {
  std::cerr << "http: cannot write upload file " << *uploadFile_ << ": " << error.message() << '\n';
  if (!route.failed) return close();
  uploadPipe_.reset();
  discardUploadFile();
  uploadRoute_ = nullptr;
  Response response;
  try {
    response = route.failed(header_, error);
  } catch (...) {
    reportFailure("the upload's failure handler", header_);
    response = plainAnswer(bhttp::status::internal_server_error,
                           "Internal error: the upload could not be stored.\n");
  }
  answer(std::move(response), true);
}

std::filesystem::path Connection::discardUploadFile() {
  uploadParser_->get().body().close();
  std::filesystem::path file = std::move(*uploadFile_);
  uploadFile_.reset();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return file;
}

void Connection::dropUpload() {
  if (!uploadFile_) return;
  const std::filesystem::path file = discardUploadFile();
  try {
    if (uploadRoute_->aborted) uploadRoute_->aborted(header_, file);
  } catch (...) {
    reportFailure("the upload's abort handler", header_);
  }
  uploadRoute_ = nullptr;
}

template <class Then>
void Connection::startBody(Then then) {
  bodyStart_ = std::chrono::steady_clock::now();
  bodyBytes_ = 0;
  if (!bodyUnread_ || !beast::iequals(header_[bhttp::field::expect], "100-continue")) {
    return then();
  }
  stream_.expires_after(options_.bodyStallTimeout);
  net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                   [self = shared_from_this(), then = std::move(then)](beast::error_code ec,
                                                                       std::size_t) mutable {
                     if (ec) return self->close();
                     then();
                   });
}

template <class Parser, class Done>
void Connection::readBody(Parser& parser, Done done) {
  if (parser.is_done()) return done(beast::error_code{});
  stream_.expires_at(bodyDeadline());
  bhttp::async_read_some(stream_, buffer_, parser,
                         [self = shared_from_this(), &parser, done = std::move(done)](
                             beast::error_code ec, std::size_t bytes) mutable {
                           if (ec) return done(ec);
                           self->bodyBytes_ += bytes;
                           self->readBody(parser, std::move(done));
                         });
}

// The sooner of: the longest allowed pause, and the moment the average rate would fall below
// the minimum if nothing more came.
std::chrono::steady_clock::time_point Connection::bodyDeadline() const {
  auto deadline = std::chrono::steady_clock::now() + options_.bodyStallTimeout;
  if (options_.minBodyRate > 0) {
    const auto paidFor = std::chrono::seconds(bodyBytes_ / options_.minBodyRate);
    const auto rateDeadline =
        bodyStart_ + std::max<std::chrono::steady_clock::duration>(kRateGrace, paidFor);
    deadline = std::min(deadline, rateDeadline);
  }
  return deadline;
}

Responder Connection::responder() {
  return Responder{[self = shared_from_this()](Response response) {
                     net::dispatch(self->stream_.get_executor(),
                                   [self, response = std::move(response)]() mutable {
                                     self->answer(std::move(response), false);
                                   });
                   },
                   clientAddress_};
}

StringResponse Connection::bodyTooLarge(const TextRoute& route) const {
  return plainAnswer(
      bhttp::status::payload_too_large,
      "Request body too large: at most " + std::to_string(route.bodyLimit) + " bytes.\n");
}

StringResponse Connection::plainAnswer(bhttp::status status, std::string body) const {
  StringResponse response{status, 11};
  response.set(bhttp::field::content_type, kPlainText);
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

void Connection::answer(Response response, bool close) {
  closeAfterWrite_ = close || bodyUnread_ || !keepsAlive(header_);
  response_ = std::move(response);
  std::visit([this](auto& r) { stamp(r); }, *response_);
  if (header_.method() == bhttp::verb::head) {
    response_ = std::visit([](auto& r) -> Response { return StringResponse{std::move(r.base())}; },
                           *response_);
  }
  std::visit([this](auto& r) { write(r); }, *response_);
}

template <class Body>
void Connection::stamp(bhttp::response<Body>& response) {
  response.set(bhttp::field::server, options_.serverName);
  response.set("X-Content-Type-Options", "nosniff");
  // No page of another site may frame ours (and trick a click out of the visitor).
  response.set("Content-Security-Policy", "frame-ancestors 'self'");
  if (!response.has_content_length() && !response.chunked()) response.prepare_payload();
  if (closeAfterWrite_) response.keep_alive(false);
  closeAfterWrite_ = response.need_eof();
}

template <class Body>
void Connection::write(bhttp::response<Body>& response) {
  writeNext(std::make_shared<bhttp::response_serializer<Body>>(response));
}

// Piece by piece, so that a client that stops reading a download is dropped after the same pause
// as one that stops sending an upload, however long the whole transfer takes.
template <class Serializer>
void Connection::writeNext(std::shared_ptr<Serializer> serializer) {
  stream_.expires_after(options_.bodyStallTimeout);
  bhttp::async_write_some(
      stream_, *serializer,
      [self = shared_from_this(), serializer](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        if (!serializer->is_done()) return self->writeNext(serializer);
        self->onWritten();
      });
}

void Connection::write(FileResponse& response) {
  auto serializer = std::make_shared<bhttp::response_serializer<FileBody>>(response);
  stream_.expires_after(options_.bodyStallTimeout);
  bhttp::async_write_header(
      stream_, *serializer,
      [self = shared_from_this(), serializer, &response](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        self->stream_.expires_never();
        // The body's window starts at the file's position (StaticFiles seeks it there).
        const int file = response.body().file().native_handle();
        const off_t start = ::lseek(file, 0, SEEK_CUR);
        if (start < 0) return self->close();
        self->stream_.socket().native_non_blocking(true, ec);
        if (ec) return self->close();
        self->sendFile(file, static_cast<std::uint64_t>(start), response.body().size());
      });
}

void Connection::sendFile(int file, std::uint64_t offset, std::uint64_t left) {
  const int socket = stream_.socket().native_handle();
  while (left > 0) {
    auto position = static_cast<off_t>(offset);
    const ssize_t sent = ::sendfile(socket, file, &position,
                                    static_cast<std::size_t>(std::min(left, kSendFileStep)));
    if (sent > 0) {
      offset += static_cast<std::uint64_t>(sent);
      left -= static_cast<std::uint64_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return awaitWritable(file, offset, left);
    }
    return close();  // an error, or the file shrank under us
  }
  onWritten();
}

// A client that stops reading is dropped after the same pause as one that stops sending.
void Connection::awaitWritable(int file, std::uint64_t offset, std::uint64_t left) {
  stall_.expires_after(options_.bodyStallTimeout);
  stall_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->stream_.socket().cancel();
  });
  stream_.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this(), file, offset,
                                                        left](beast::error_code ec) {
    self->stall_.cancel();
    if (ec) return self->close();
    self->sendFile(file, offset, left);
  });
}

void Connection::onWritten() {
  if (!closeAfterWrite_) return awaitNextRequest();
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  buffer_.clear();
  bodyBytes_ = 0;
  stream_.expires_after(kLingerTime);
  drainThenClose();
}

void Connection::drainThenClose() {
  if (bodyBytes_ > kLingerBytes) return close();
  stream_.async_read_some(buffer_.prepare(std::size_t{16} * 1024),
                          [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                            if (ec) return self->close();
                            self->bodyBytes_ += bytes;
                            self->drainThenClose();
                          });
}

void Connection::close() {
  dropUpload();
  stream_.close();
  slot_ = {};  // the connection may live on until a handler answers; its socket does not
}

}  // namespace http
