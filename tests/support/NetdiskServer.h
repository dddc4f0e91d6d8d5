// The net disk served over HTTP on a free loopback port, wired as the program wires it, over a
// scratch fixture: pages, events, sign-in and uploads as a browser sends them.
#pragma once

#include "HttpClient.h"
#include "NetdiskFixture.h"
#include "ToolkitServer.h"

#include "ui/WebServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace testing_support {

// A page with the sequence number its next request of events carries.
struct NetdiskPage : OpenPage {
  std::uint64_t nextSeq = 1;
  // The id of a control of the main form.
  std::uint32_t id(const std::string& name) const { return componentId(ops, name); }
};

// The calls that talk to a server take its client and work with any net disk server, this
// one or a netdisk process.
class NetdiskServer {
 public:
  // `adjust` may change the settings before the server module is made of them.
  explicit NetdiskServer(const std::function<void(app::ServerConfig&)>& adjust = {});
  // On `engine`'s store (see NetdiskFixture).
  explicit NetdiskServer(StoreEngine engine,
                         const std::function<void(app::ServerConfig&)>& adjust = {});

  std::uint16_t port() const { return server_->port(); }
  NetdiskFixture& fixture() { return fixture_; }
  const ui::SessionRegistry& sessions() const { return server_->webApp().sessions(); }

  // Loads the page as a new browser would (or as `cookie`'s browser).
  static NetdiskPage open(HttpClient& client, const std::string& cookie = {});
  // Posts one request of events (a JSON list) and returns its answer; throws unless it is 200.
  // A cookie that the answer sets joins (or takes its place in) the page's cookie.
  static ui::Json post(HttpClient& client, NetdiskPage& page, const std::string& events);
  // Fills in the sign-in dialog and clicks its button: the answer, and the dialog's id.
  struct SignInAnswer {
    ui::Json answer;
    std::uint32_t dialog = 0;
  };
  static SignInAnswer trySignIn(HttpClient& client, NetdiskPage& page, const std::string& user,
                                const std::string& password);
  // Signs in through the sign-in dialog; throws when the dialog stays open.
  static ui::Json signIn(HttpClient& client, NetdiskPage& page, const std::string& user,
                         const std::string& password);
  // Sends `body` as the upload of the page's file upload and returns the token; throws unless
  // the server took it.
  static std::string put(HttpClient& client, const NetdiskPage& page, const std::string& fileName,
                         const std::string& body);
  // Raises the completion event of an upload the server took as `token`.
  static ui::Json completeUpload(HttpClient& client, NetdiskPage& page, const std::string& token);
  // Both of the above: the answer is the page's reaction to the stored file.
  static ui::Json upload(HttpClient& client, NetdiskPage& page, const std::string& fileName,
                         const std::string& body);

 private:
  NetdiskFixture fixture_;
  std::unique_ptr<ui::WebServer> server_;  // declared last: it stops before the fixture goes
};

// One event of the page protocol; `extra` holds further fields, each led by a comma.
std::string event(const std::string& type, std::uint32_t id, const std::string& extra = {});

}  // namespace testing_support
