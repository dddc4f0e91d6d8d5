// One accepted connection: reads requests one after another and answers them through the Router.
//
// States, and what moves the connection on from each. Only the connection's own completion
// handlers move it, on its event loop's one thread; but a Responder moves it from handling to
// writing (it dispatches to that loop), and Server::stop moves it from any state to closed through
// abandon(), once no I/O thread runs. Once drain() is called it reads no further request: idle
// between requests or reading a head, it closes at once; otherwise it ends the connection after
// its answer.
//   reading a head      Beast reads the next request's header (within headerTimeout; between
//                       requests, idleTimeout). A bad or too large header is answered and closes.
//   reading a body      a text route's body, whole into memory, through BodyReader; then the
//                       route's handler runs.
//   receiving an upload an upload route's body, streamed into its file by UploadReceiver; then
//                       the route's `complete` runs, or its refusal or failure is answered.
//   handling            no I/O: the route holds the request's Responder, which answers from any
//                       thread by dispatching to the connection's event loop.
//   writing             an answer with a body in memory, its head and body piece by piece;
//                       then back to reading a head, or lingering.
//   sending a file      an answer with a file body, through FileSender; then as writing.
//   lingering           after an answer that ends the connection: the sending side is shut and
//                       unread input drained for a while, so that the client reads the answer
//                       before the kernel resets the connection; then closed.
//   closed              the socket and the address slots are gone, a partial upload is
//                       removed; the object lives on while a Responder or a handler holds it.
//
// Invariants:
// - Everything runs on the thread of the event loop the socket was accepted on (one thread runs
//   each loop); nothing else touches the object, except abandon() once no I/O thread runs, and
//   phase(), which any thread may read.
// - One socket operation is in flight at a time: an answer is written only once its request's
//   body has been read or refused, and nothing is read while it is. The stall timer of
//   SocketWait runs only beside that one wait.
// - The connection lives while anything may still call it: every pending handler holds its
//   shared_ptr, directly or through the completion handler given to BodyReader, UploadReceiver
//   or FileSender (those are members, whose handlers use `this`). The Server keeps only
//   weak_ptrs.
// - `header_` is the request being handled until the next head is read. The text parser, the
//   upload and the answer written are dropped as the connection goes back to reading a head.
#pragma once

#include "BodyReader.h"
#include "FileSender.h"
#include "ResponseHead.h"
#include "SocketWait.h"
#include "UploadReceiver.h"
#include "http/AddressLimit.h"
#include "http/Router.h"
#include "http/Server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace http {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // What the connection is doing, as the server sees it while it drains: `busy` covers reading
  // a body or an upload, handling, writing and sending a file.
  enum class Phase { idle, busy, lingering, closed };

  // `slot` is the connection's place in its peer address's count, given back at close (one
  // that counts nothing for a trusted proxy, whose requests take places in `perAddress` for
  // their clients as they come).
  Connection(boost::asio::ip::tcp::socket&& socket, const boost::asio::ip::address& peer,
             const ServerOptions& options, const Router& router, AddressLimit& perAddress,
             AddressLimit::Slot slot);

  // Starts reading the first request.
  void start();
  // Closes the socket and drops an upload in progress. Only for when no I/O thread runs.
  void abandon();
  // Logs that the drain cut off the request in progress (`transfer_cut_off`, at warn: the
  // client, method and path). Only for when no I/O thread runs.
  void logCutOff() const;
  // Lets the request in progress finish and closes the connection then; from any thread.
  void drain();
  // From any thread.
  Phase phase() const { return phase_.load(); }

 private:
  using TextParser = bhttp::request_parser<bhttp::string_body>;

  void awaitNextRequest();
  void readArrived();
  void readHeader();
  void onHeader(beast::error_code ec);
  bool admitClient();
  void dispatch();
  void handleText(const TextRoute& route);
  void readTextBody(const TextRoute& route);
  void onTextBody(const TextRoute& route, beast::error_code ec);
  void handleUpload(const UploadRoute& route);
  void receiveUpload();
  void onUploadEnded(UploadReceiver::Ending ending);

  Responder responder();
  // The address the connection's requests come from.
  const std::string& clientAddress() const;
  StringResponse bodyTooLarge(const TextRoute& route) const;
  void answer(Response response, bool close);
  std::array<StampedField, 3> stampedFields() const;
  template <class Body>
  void stamp(bhttp::response<Body>& response);
  void write(StringResponse& response);
  bool sendAtOnce();
  void writeNext();
  void write(FileResponse& response);
  void onWriteFailed();
  void onWritten();
  // The access line of the answer just written, or broken off (with the access log on).
  void logAccess(bool broken) const;
  void drainThenClose();
  void close();

  beast::tcp_stream stream_;
  boost::asio::ip::address peer_;  // taken at accept: the peer cannot be asked once it has gone
  const std::string peerAddress_;  // the peer as text, written once
  // Whom the request being handled is for, and its address as text: the peer, or once the
  // header is read, the client a trusted proxy names.
  ForwardedClient client_;
  std::string clientAddress_;
  beast::flat_buffer buffer_;
  const ServerOptions& options_;
  const Router& router_;
  AddressLimit& perAddress_;
  AddressLimit::Slot slot_;
  AddressLimit::Slot clientSlot_;  // the request's place in its client's count, behind a proxy
  BodyReader bodyReader_;
  SocketWait socketWait_;
  FileSender fileSender_;

  std::optional<HeaderParser> headerParser_;
  std::optional<TextParser> textParser_;
  std::optional<UploadReceiver> upload_;
  RequestHeader header_;  // the request being handled, for callbacks and the answer's framing
  bool bodyUnread_ = false;

  std::chrono::steady_clock::time_point requestStarted_;  // once its head was read
  unsigned answerStatus_ = 0;
  std::uint64_t answerBytes_ = 0;  // of its body
  std::optional<Response> response_;
  std::string head_;                                 // of the answer in memory being written
  std::array<boost::asio::const_buffer, 2> unsent_;  // what is left of that head and its body
  bool closeAfterWrite_ = false;
  std::size_t drained_ = 0;  // while lingering
  bool draining_ = false;
  std::atomic<Phase> phase_{Phase::idle};
};

}  // namespace http
