// One accepted connection: reads requests one after another and answers them through the Router.
#pragma once

#include "AddressLimit.h"
#include "Router.h"
#include "Server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <system_error>

namespace http {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `slot` is the connection's place in its client address's count, given back at close.
  Connection(boost::asio::ip::tcp::socket&& socket, const ServerOptions& options,
             const Router& router, AddressLimit::Slot slot);

  // Starts reading the first request.
  void start();
  // Closes the socket and drops an upload in progress. Only for when no I/O thread runs.
  void abandon();

 private:
  using HeaderParser = bhttp::request_parser<bhttp::empty_body>;
  using TextParser = bhttp::request_parser<bhttp::string_body>;
  using UploadParser = bhttp::request_parser<bhttp::file_body>;

  void awaitNextRequest();
  void readHeader();
  void onHeader(beast::error_code ec);
  void dispatch();
  void handleText(const TextRoute& route);
  void onTextBody(const TextRoute& route, beast::error_code ec);
  void handleUpload(const UploadRoute& route);
  void storeBuffered(const UploadRoute& route, std::uint64_t left);
  bool openUploadPipe();
  void spliceBody(const UploadRoute& route, std::uint64_t left);
  std::error_code drainPipe(std::size_t size);
  void awaitBody(const UploadRoute& route, std::uint64_t left);
  std::error_code storeUploadBytes(const char* data, std::size_t size);
  void onUploadBody(const UploadRoute& route, beast::error_code ec);
  void failUpload(const UploadRoute& route, std::error_code error);
  // Closes and removes the upload's partial file; returns the path it had.
  std::filesystem::path discardUploadFile();
  void dropUpload();

  template <class Then>
  void startBody(Then then);
  template <class Parser, class Done>
  void readBody(Parser& parser, Done done);
  std::chrono::steady_clock::time_point bodyDeadline() const;

  Responder responder();
  StringResponse plainAnswer(bhttp::status status, std::string body) const;
  StringResponse bodyTooLarge(const TextRoute& route) const;
  void answer(Response response, bool close);
  template <class Body>
  void stamp(bhttp::response<Body>& response);
  template <class Body>
  void write(bhttp::response<Body>& response);
  template <class Serializer>
  void writeNext(std::shared_ptr<Serializer> serializer);
  // A file body goes from the page cache to the socket with sendfile(2), never through a buffer.
  void write(FileResponse& response);
  void sendFile(int file, std::uint64_t offset, std::uint64_t left);
  void awaitWritable(int file, std::uint64_t offset, std::uint64_t left);
  void onWritten();
  void drainThenClose();
  void close();

  beast::tcp_stream stream_;
  std::string clientAddress_;  // taken at accept: the peer cannot be asked once it has gone
  beast::flat_buffer buffer_;
  const ServerOptions& options_;
  const Router& router_;
  AddressLimit::Slot slot_;

  std::optional<HeaderParser> headerParser_;
  std::optional<TextParser> textParser_;
  std::optional<UploadParser> uploadParser_;
  RequestHeader header_;  // the request being handled, for callbacks and the answer's framing
  bool bodyUnread_ = false;

  std::optional<std::filesystem::path> uploadFile_;
  const UploadRoute* uploadRoute_ = nullptr;
  std::chrono::steady_clock::time_point bodyStart_;
  std::uint64_t bodyBytes_ = 0;  // read of the body; while lingering, drained
  // The pipe an upload of known length passes through from the socket to its file.
  struct BodyPipe {
    BodyPipe() : read(-1), write(-1) {}
    BodyPipe(const BodyPipe&) = delete;
    BodyPipe& operator=(const BodyPipe&) = delete;
    ~BodyPipe();
    int read;
    int write;
  };
  std::optional<BodyPipe> uploadPipe_;

  std::optional<Response> response_;
  bool closeAfterWrite_ = false;
  // Bounds each wait on the socket outside Beast's reads: for it to take more of a file body,
  // or to bring more of an upload.
  boost::asio::steady_timer stall_;
};

}  // namespace http
