// Receives one upload's body into the file its route chose, in constant memory, and tells the
// route how that ended.
//
// A body of known length moves from the socket to its file through a pipe with splice(2), never
// through a buffer of ours, after whatever of it the header's read took in already; a chunked
// one goes through Beast's parser, which decodes it. Either way the body is refused before it
// is read when the route refuses it from the header. A route may instead have the body (of known
// length only) appended to a file it holds open. When its file cannot take it (the disk
// full, a quota reached, an I/O error), the route's `failed` gives the answer.
#pragma once

#include "BodyReader.h"
#include "SocketWait.h"
#include "base/FileDescriptor.h"
#include "http/Router.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace http {

class UploadReceiver {
 public:
  // How receiving the body ended, for the connection to go on from.
  struct Ending {
    enum class Kind {
      Stored,  // the whole body is in its file: complete() hands it to the route
      Failed,  // the file could not take the body and is gone: send `answer`, then close
      Broken,  // the client went away or stalled, or the socket failed: close (see abandon())
    };
    Kind kind;
    std::optional<Response> answer;
  };
  // Called on the connection's event loop. It holds the connection alive while the body comes.
  using Done = std::function<void(Ending)>;

  // `request` is the upload's header, kept by the connection until the upload is over.
  UploadReceiver(const UploadRoute& route, const RequestHeader& request, beast::tcp_stream& stream,
                 beast::flat_buffer& buffer, BodyReader& reader, SocketWait& wait);

  // What accept() decided, on the connection's event loop: nothing when the body is taken (its
  // file is then open and the parser taken over from the header), else the answer to send
  // before closing. It holds the connection alive until the route has decided.
  using Accepted = std::function<void(std::optional<Response> refusal)>;

  // Asks the route whether the body is taken; `header` must stay until `accepted` runs.
  void accept(HeaderParser& header, UploadRoute::Sender sender, Accepted accepted);
  // Receives the body; `unread`: whether any of it is still to come after the header's read.
  void receive(bool unread, Done done);
  // Hands the stored file to the route, which answers through `responder`.
  void complete(Responder responder);
  // Removes the partial file and tells the route's `aborted`, when there is one.
  void abandon();

 private:
  using Parser = bhttp::request_parser<bhttp::file_body>;
  // The pipe a body of known length passes through from the socket to its file.
  struct Pipe {
    base::FileDescriptor read;
    base::FileDescriptor write;
  };

  std::optional<Response> take(HeaderParser& header, UploadRoute::Decision decision);
  std::optional<Response> openFile(std::filesystem::path file);
  std::optional<Response> takeAppend(const HeaderParser& header, UploadRoute::Append append);
  void onParsed(beast::error_code ec, const Done& done);
  void storeBuffered(std::uint64_t left, Done done);
  bool openPipe();
  void spliceBody(std::uint64_t left, Done done);
  std::error_code drainPipe(std::size_t size);
  void awaitBody(std::uint64_t left, Done done);
  std::error_code store(const char* data, std::size_t size);
  void fail(std::error_code error, const Done& done);
  // Closes and removes the partial file; returns the path it had.
  std::filesystem::path discardFile();
  int fileDescriptor();

  UploadRoute::Sender sender_;  // held until the route has decided
  const UploadRoute& route_;
  const RequestHeader& request_;
  beast::tcp_stream& stream_;
  beast::flat_buffer& buffer_;
  BodyReader& reader_;
  SocketWait& wait_;
  std::optional<Parser> parser_;
  std::optional<std::filesystem::path> file_;  // while it holds a partial body
  std::optional<UploadRoute::Append> append_;  // until one of its calls has run
  std::uint64_t appendLength_ = 0;             // the appended body's Content-Length
  std::optional<Pipe> pipe_;
};

}  // namespace http
