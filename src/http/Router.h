// Maps request paths to the handlers that answer them.
#pragma once

#include "Message.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace http {

// A request whose body is read whole into memory before the handler runs (events, pages).
struct TextRoute {
  std::function<void(StringRequest&&, Responder)> handle;
  std::uint64_t bodyLimit =
      std::uint64_t{64} * 1024;  // larger bodies are answered 413 before the handler runs
};

// A request whose body is streamed into a file, in constant memory, of any size.
struct UploadRoute {
  // A file of the route's own, open, that the body is added to at the file's position, in
  // place of a new file: the body must then come with a Content-Length (else it is refused 411
  // before it is read). The descriptor must stay open until one of the three calls has run;
  // exactly one of them runs, on the connection's event loop.
  struct Append {
    int descriptor = -1;
    // The whole body is in the file; `bytes` is its length.
    std::function<void(std::uint64_t bytes, Responder)> complete;
    // The body did not arrive whole (or was refused): what came of it is the route's to undo.
    std::function<void()> broken;
    // The file could not take the body (`error` tells why); the answer is sent before the
    // connection closes.
    std::function<Response(std::error_code error)> failed;
  };
  // Decides from the header alone. Either names a new file to stream the body into, or a file
  // to append it to, or gives the answer to send at once (the body is then not read).
  struct Decision {
    std::optional<std::filesystem::path> file;
    std::optional<Response> refusal;
    std::optional<Append> append;
    // For a body of no announced length (chunked) streamed into `file`: the most bytes taken.
    // Past it the upload fails as on a full disk, with `failed`'s answer for EFBIG (or closes
    // without one).
    std::optional<std::uint64_t> limit = {};
  };
  // Takes the decision, once, from any thread; the connection goes on on its own event loop.
  using Decide = std::function<void(Decision)>;
  // Who sent the request, as the Responder of a text route tells it: for a route that signs
  // its sender in before it takes a body.
  struct Sender {
    std::string clientAddress;
    bool viaHttps = false;
    std::string pathPrefix;
  };
  // Runs on the I/O thread and must not block: work that may (asking a file system) goes to a
  // thread of the route's own, which calls `decide` when done. No byte of the body is read
  // before the decision; `header` and `sender` stay valid until then.
  std::function<void(const RequestHeader& header, const Sender& sender, Decide decide)> accept;
  // Runs when the whole body is in the file; `bytes` is the body's length.
  std::function<void(const RequestHeader&, const std::filesystem::path& file, std::uint64_t bytes,
                     Responder)>
      complete;
  // Runs when the body did not arrive whole (client gone, too slow, connection reset); the
  // partial file has already been removed.
  std::function<void(const RequestHeader&, const std::filesystem::path& file)> aborted;
  // Runs in place of `aborted` when the body could not be written to its file (the disk full,
  // a quota reached, an I/O error: `error` tells which); the partial file has already been
  // removed. Its answer is sent before the connection closes. Without it the connection
  // closes unanswered, as when aborted.
  std::function<Response(const RequestHeader&, std::error_code error)> failed;
  // A PUT may come without a Content-Length (chunked, as macOS Finder sends one): otherwise it
  // is refused 411 before `accept` runs. Such a body is capped by Decision::limit.
  bool takesChunkedPut = false;
};

// Routes by path: an exact path, or a prefix ending in "/". The longest match wins; requests
// matching nothing are answered 404.
class Router {
 public:
  void text(std::string path, TextRoute route);
  void upload(std::string path, UploadRoute route);

  struct Match {
    const TextRoute* text = nullptr;
    const UploadRoute* upload = nullptr;
  };
  Match find(std::string_view path) const;

 private:
  struct Entry {
    std::string path;
    std::optional<TextRoute> text;
    std::optional<UploadRoute> upload;
  };
  std::vector<Entry> entries_;
};

}  // namespace http
