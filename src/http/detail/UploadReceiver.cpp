/*
 * Brings an upload's body from the connection to its destination. accept() asks the route for a
 * decision and sets up either a new file behind `parser_` or an append to a given descriptor;
 * receive() then moves the body and ends as Stored, Failed or Broken. Bodies of known length are
 * spliced from socket to pipe to file, chunked ones go through Beast's parser. Afterwards
 * complete() hands the result to the route, or abandon() gives it up. Whichever of `append_` and
 * `file_` is set marks what is still owed to the route, and the pending handlers capture `this`,
 * so the object must outlive them.
 */
#include "UploadReceiver.h"

#include "base/Log.h"

#include "HandlerFailure.h"
#include "http/PlainAnswer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace http {
namespace {

using Kind = UploadReceiver::Ending::Kind;

// A chunked upload goes through Beast's parser, which reads a body 64 KiB at a time.
constexpr std::size_t kUploadReadSize = std::size_t{64} * 1024;
// A body of known length goes through the pipe as much as the pipe holds at a time.
constexpr std::size_t kPipeSize = std::size_t{1024} * 1024;
// Most one turn of an upload moves before the I/O thread's other connections get their turn.
constexpr std::uint64_t kSpliceTurn = std::uint64_t{16} * 1024 * 1024;

// The error of a write to an upload's file, as Beast's file body reports it, told apart from
// the connection's own errors: only the former are answered.
std::optional<std::error_code> fileWriteError(beast::error_code ec) {
  if (ec.category() != boost::system::system_category() &&
      ec.category() != boost::system::generic_category()) {
    return std::nullopt;
  }
  // A reset connection carries the system category too, so the value has to decide: ECONNRESET
  // falls through to the default and counts as the connection's error.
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

StringResponse notStored() {
  return plainAnswer(bhttp::status::internal_server_error,
                     "Internal error: the upload could not be stored.\n");
}

}  // namespace

UploadReceiver::UploadReceiver(const UploadRoute& route, const RequestHeader& request,
                               beast::tcp_stream& stream, beast::flat_buffer& buffer,
                               BodyReader& reader, SocketWait& wait)
    : route_(route),
      request_(request),
      stream_(stream),
      buffer_(buffer),
      reader_(reader),
      wait_(wait) {}

void UploadReceiver::accept(HeaderParser& header, UploadRoute::Sender sender, Accepted accepted) {
  sender_ = std::move(sender);
  // Turned away before the route is asked, so its `accept` never sees such a request.
  if (request_.method() == bhttp::verb::put && !route_.takesChunkedPut &&
      request_.find(bhttp::field::content_length) == request_.end()) {
    return accepted(
        plainAnswer(bhttp::status::length_required, "An upload needs a Content-Length header.\n"));
  }
  // Whatever thread the route decides on, the decision is dispatched to the stream's executor
  // before a member is touched. `header` is held by reference and must stay in place until then.
  route_.accept(request_, sender_,
                [this, &header, executor = stream_.get_executor(),
                 accepted = std::move(accepted)](UploadRoute::Decision decision) {
                  boost::asio::dispatch(executor, [this, &header, accepted,
                                                   decision = std::move(decision)]() mutable {
                    accepted(take(header, std::move(decision)));
                  });
                });
}

// Returns the answer to send instead of receiving the body, or nothing when the upload may go on.
// A refusal wins over an append, and an append over a file.
std::optional<Response> UploadReceiver::take(HeaderParser& header, UploadRoute::Decision decision) {
  if (decision.refusal) return std::move(decision.refusal);
  if (decision.append) return takeAppend(header, std::move(*decision.append));
  if (!decision.file) {
    return plainAnswer(bhttp::status::internal_server_error,
                       "Internal error: the upload has nowhere to go.\n");
  }
  // `header` is spent from here on. An append leaves it intact, since it needs no body parser.
  parser_.emplace(std::move(header));
  parser_->body_limit(decision.limit.value_or(kNoBodyLimit));
  return openFile(std::move(*decision.file));
}

std::optional<Response> UploadReceiver::openFile(std::filesystem::path file) {
  beast::error_code ec;
  // write_new fails if the file exists, so an upload cannot overwrite one.
  parser_->get().body().open(file.c_str(), beast::file_mode::write_new, ec);
  if (ec) {
    base::log(base::LogLevel::error, "upload_failed",
              {{"message", "cannot create the upload file"},
               {"file", file.string()},
               {"reason", ec.message()}});
    if (route_.failed) return route_.failed(request_, {ec.value(), std::generic_category()});
    return notStored();
  }
  // Set only once the file is created: abandon() and fail() would otherwise remove a file that
  // this upload did not make.
  file_ = std::move(file);
  return std::nullopt;
}

std::optional<Response> UploadReceiver::takeAppend(const HeaderParser& header,
                                                   UploadRoute::Append append) {
  const auto length = header.content_length();
  if (!length || header.chunked()) {
    // `append_` is not set yet, so abandon() could not tell the append that it has ended.
    append.broken();
    return plainAnswer(bhttp::status::length_required,
                       "This upload needs a Content-Length header.\n");
  }
  appendLength_ = *length;
  append_ = std::move(append);
  return std::nullopt;
}

void UploadReceiver::receive(bool unread, Done done) {
  // With nothing left to come the length counts as 0: no byte is stored, no pipe is opened, and
  // the upload ends as Stored.
  if (append_) return storeBuffered(unread ? appendLength_ : 0, std::move(done));
  const auto length = parser_->content_length();
  if (!length || parser_->chunked()) {
    buffer_.reserve(kUploadReadSize);  // reads are as large as the buffer's free room
    return reader_.read(
        *parser_, [this, done = std::move(done)](beast::error_code ec) { onParsed(ec, done); });
  }
  storeBuffered(unread ? *length : 0, std::move(done));
}

void UploadReceiver::onParsed(beast::error_code ec, const Done& done) {
  // Going over the limit is treated like a failed write, so the route's `failed` can answer it. An
  // error that is neither this nor the file's ends as Broken, without an answer.
  if (ec == bhttp::error::body_limit)
    return fail(std::make_error_code(std::errc::file_too_large), done);
  if (auto error = ec ? fileWriteError(ec) : std::nullopt) return fail(*error, done);
  done({ec ? Kind::Broken : Kind::Stored, std::nullopt});
}

// The header's read may have taken the body's start (or all of it) into the buffer already.
void UploadReceiver::storeBuffered(std::uint64_t left, Done done) {
  // The buffer may also hold the start of the next request, which must stay there: with 5000 bytes
  // buffered and 3000 left, 3000 are stored and 2000 remain.
  const std::size_t buffered =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left));
  if (auto error = store(static_cast<const char*>(buffer_.data().data()), buffered)) {
    return fail(error, done);
  }
  buffer_.consume(buffered);
  left -= buffered;
  // A body that was wholly in the buffer needs no pipe: spliceBody() skips its loop at 0 and
  // reports Stored.
  if (left > 0 && !openPipe()) {
    base::log(base::LogLevel::error, "upload_failed",
              {{"message", "cannot open a pipe for an upload"}, {"reason", std::strerror(errno)}});
    return done({Kind::Broken, std::nullopt});
  }
  spliceBody(left, std::move(done));
}

bool UploadReceiver::openPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  pipe_.emplace(Pipe{base::FileDescriptor{ends[0]}, base::FileDescriptor{ends[1]}});
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kPipeSize));  // if refused: smaller steps
  return true;
}

// Moves what the socket has into the file until it has no more for now, at most one turn.
void UploadReceiver::spliceBody(std::uint64_t left, Done done) {
  const int socket = stream_.socket().native_handle();
  for (std::uint64_t turn = 0; left > 0 && turn < kSpliceTurn;) {
    // Asking for no more than `left` keeps the bytes of a following request in the socket.
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPipeSize));
    const ssize_t moved = ::splice(socket, nullptr, pipe_->write.get(), nullptr, step,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (moved < 0 && errno == EINTR) continue;
    // drainPipe() has emptied the pipe after each earlier step, so this tells of a socket without
    // data, not of a full pipe.
    if (moved < 0 && errno == EAGAIN) return awaitBody(left, std::move(done));
    if (moved <= 0) return done({Kind::Broken, std::nullopt});  // the client went away
    if (auto error = drainPipe(static_cast<std::size_t>(moved))) return fail(error, done);
    left -= static_cast<std::uint64_t>(moved);
    turn += static_cast<std::uint64_t>(moved);
    // The same reader gives awaitBody() its deadline, so it has to hear of bytes that bypass it.
    reader_.count(static_cast<std::uint64_t>(moved));
  }
  if (left == 0) {
    pipe_.reset();
    return done({Kind::Stored, std::nullopt});
  }
  // The turn is used up with bytes still owed. Posting queues the rest behind handlers already
  // waiting, where a direct call would keep the thread. A 40 MiB body that arrives without a pause
  // takes three turns.
  boost::asio::post(stream_.get_executor(), [this, left, done = std::move(done)]() mutable {
    spliceBody(left, std::move(done));
  });
}

std::error_code UploadReceiver::drainPipe(std::size_t size) {
  const int file = fileDescriptor();
  while (size > 0) {
    const ssize_t moved = ::splice(pipe_->read.get(), nullptr, file, nullptr, size, SPLICE_F_MOVE);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return base::lastError();
    // Moving nothing while bytes are still expected would loop for ever, so it counts as an I/O
    // error.
    if (moved == 0) return std::make_error_code(std::errc::io_error);
    size -= static_cast<std::size_t>(moved);
  }
  return {};
}

void UploadReceiver::awaitBody(std::uint64_t left, Done done) {
  wait_.await(SocketWait::Socket::wait_read, reader_.deadline(),
              [this, left, done = std::move(done)](beast::error_code ec) mutable {
                // A passed deadline and a socket error end alike: the upload is broken off.
                if (ec) return done({Kind::Broken, std::nullopt});
                spliceBody(left, std::move(done));
              });
}

std::error_code UploadReceiver::store(const char* data, std::size_t size) {
  const int file = fileDescriptor();
  reader_.count(size);
  return base::writeAll(file, data, size);
}

// The file could not take the body: it goes, and the client hears why, as with any answer
// given before the body was read. Without a `failed` of the route, the upload is broken off.
void UploadReceiver::fail(std::error_code error, const Done& done) {
  base::log(base::LogLevel::error, "upload_failed",
            {{"message", "cannot write the upload file"},
             {"file", file_ ? file_->string() : std::string("(appended)")},
             {"reason", error.message()}});
  if (append_) {
    pipe_.reset();
    Response response = append_->failed(error);
    // With `append_` gone, a later abandon() has nothing to do, and the append is not told twice.
    append_.reset();
    return done({Kind::Failed, std::move(response)});
  }
  // `file_` stays set here, so that abandon() can still remove the partial file and call the
  // route's `aborted`.
  if (!route_.failed) return done({Kind::Broken, std::nullopt});
  pipe_.reset();
  // Done before the route is called, so its handler finds the partial file closed and its removal
  // already tried.
  discardFile();
  Response response;
  try {
    response = route_.failed(request_, error);
  } catch (...) {
    reportFailure("the upload's failure handler", request_);
    response = notStored();
  }
  done({Kind::Failed, std::move(response)});
}

// Only for an upload that ended as Stored: without an append, `parser_` and `file_` must both be
// set.
void UploadReceiver::complete(Responder responder) {
  if (append_) {
    UploadRoute::Append append = std::move(*append_);
    // Cleared before the callback, so an abandon() during or after it does not also report the
    // append as broken.
    append_.reset();
    try {
      append.complete(appendLength_, std::move(responder));
    } catch (...) {
      reportFailure("the upload's completion", request_);
    }
    return;
  }
  auto& body = parser_->get().body();
  beast::error_code ec;
  // The file began empty and both ways of writing advance its position, so that position is the
  // body's size. It must be read before the close.
  const std::uint64_t bytes = body.file().pos(ec);
  body.close();
  const std::filesystem::path file = std::move(*file_);
  file_.reset();
  try {
    route_.complete(request_, file, bytes, std::move(responder));
  } catch (...) {
    reportFailure("the upload's completion", request_);  // the dropped Responder has answered 500
  }
}

// Does nothing once complete() or an answered failure has cleared both `append_` and `file_`.
void UploadReceiver::abandon() {
  if (append_) {
    pipe_.reset();
    UploadRoute::Append append = std::move(*append_);
    append_.reset();
    return append.broken();
  }
  if (!file_) return;
  pipe_.reset();
  const std::filesystem::path file = discardFile();
  try {
    if (route_.aborted) route_.aborted(request_, file);
  } catch (...) {
    reportFailure("the upload's abort handler", request_);
  }
}

// Needs `file_` to be set. The path is returned because abandon() still names the file to the
// route after removing it.
std::filesystem::path UploadReceiver::discardFile() {
  parser_->get().body().close();
  std::filesystem::path file = std::move(*file_);
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return file;
}

int UploadReceiver::fileDescriptor() {
  // Asked first because an append has no `parser_` to take a file from.
  if (append_) return append_->descriptor;
  return parser_->get().body().file().native_handle();
}

}  // namespace http
