// The toolkit's test application served over HTTP on a free loopback port.
#pragma once

#include "HttpClient.h"
#include "ToolkitTestApp.h"

#include "ui/WebServer.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// A page as a browser holds it: its session id and the browser's cookie.
struct OpenPage {
  std::string sid;
  std::string cookie;  // what its requests carry: "nd_browser=...", and any cookie set since
  std::string html;
  ui::Json ops;  // the operations that build the page
};

class ToolkitServer {
 public:
  // `adjust` may change the settings (shorter time-outs) before the server starts.
  explicit ToolkitServer(std::function<void(ui::Settings&)> adjust = {});
  ~ToolkitServer();

  std::uint16_t port() const { return server_->port(); }
  ToolkitTestApp& app() { return *app_; }
  ui::SessionRegistry& sessions() { return server_->webApp().sessions(); }
  boost::asio::any_io_executor workers() { return server_->webApp().workers(); }
  const std::filesystem::path& cacheRoot() const { return cacheRoot_; }

  // The boot data (sid, ops) an application page carries.
  ui::Json bootData(const std::string& page);
  // Loads the application page as a new browser would (or as `cookie`'s browser).
  OpenPage open(HttpClient& client, const std::string& cookie = {});
  // Posts one request of events; `events` is the JSON list.
  HttpReply post(HttpClient& client, const OpenPage& page, std::uint64_t seq,
                 const std::string& events);

 private:
  std::filesystem::path scratch_;
  std::filesystem::path cacheRoot_;
  std::unique_ptr<ToolkitTestApp> app_;
  std::unique_ptr<ui::WebServer> server_;
};

// The boot data (sid, ops) an application page carries.
ui::Json bootData(const std::string& page);
// Loads the application page of `client`'s server as a new browser would (or as `cookie`'s).
OpenPage loadPage(HttpClient& client, const std::string& cookie = {});
// Posts one request of events of `page`; `events` is the JSON list.
HttpReply postEvents(HttpClient& client, const OpenPage& page, std::uint64_t seq,
                     const std::string& events);

// The id of the component named `name` in a component tree (or list of operations).
std::uint32_t componentId(const ui::Json& ops, const std::string& name);
// The caption an answer sets on a component, or empty.
std::string captionSet(const ui::Json& answer, std::uint32_t id);

}  // namespace testing_support
