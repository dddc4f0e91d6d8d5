// Maps request paths to the handlers that answer them.
#pragma once

#include "Message.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
  // Decides from the header alone. Either names a new file to stream the body into, or gives
  // the answer to send at once (the body is then not read).
  struct Decision {
    std::optional<std::filesystem::path> file;
    std::optional<Response> refusal;
  };
  std::function<Decision(const RequestHeader&)> accept;
  // Runs when the whole body is in the file; `bytes` is the body's length.
  std::function<void(const RequestHeader&, const std::filesystem::path& file, std::uint64_t bytes,
                     Responder)>
      complete;
  // Runs when the body did not arrive whole (client gone, too slow, connection reset); the
  // partial file has already been removed.
  std::function<void(const RequestHeader&, const std::filesystem::path& file)> aborted;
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
