// The toolkit's web server publishes its browser runtime and what the program names, nothing
// else of the folder, and the routes the program adds.
#include "HttpClient.h"
#include "ToolkitTestApp.h"

#include "http/PlainAnswer.h"
#include "ui/WebServer.h"
#include "ui/session/Random.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testing_support::HttpClient;

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// a server can read it. Folders that already exist are left as they are.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

class WebServerHttp : public testing::Test {
 protected:
  void SetUp() override {
    // Published and unpublished files lie side by side: other.ico shares its folder and its
    // extension with icon.ico, so only being named can make the difference.
    write(root_ / "client/runtime.js", "runtime");
    write(root_ / "pictures/logo.png", "logo");
    write(root_ / "icon.ico", "icon");
    write(root_ / "private/secret.txt", "secret");
    write(root_ / "other.ico", "other");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A server of the test application over the folder, publishing pictures/ and icon.ico.
  std::unique_ptr<ui::WebServer> serve(const ui::WebServer::ExtraRoutes& routes = {}) {
    http::ServerOptions options;
    // Port 0 lets the system choose a free port; the tests read the real one from server->port()
    // after the start.
    options.port = 0;
    options.threads = 1;
    auto server = std::make_unique<ui::WebServer>(
        app_, options, ui::PublishedAssets{root_, {"pictures"}, {"icon.ico"}}, routes);
    server->start();
    return server;
  }

  // The random part keeps test runs at the same time out of each other's folder. This member must
  // stay before app_, whose cache folder is built from it, because members are initialised in the
  // order of their declaration.
  fs::path root_ = fs::temp_directory_path() / ("nd-webserver-" + ui::randomHex(6));
  testing_support::ToolkitTestApp app_{root_ / "cache"};
};

TEST_F(WebServerHttp, PublishesTheRuntimeAndTheNamedFoldersAndFilesOnly) {
  auto server = serve();
  HttpClient client(server->port());
  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  for (const Case& c :
       {Case{"/client/runtime.js", 200, "runtime"}, Case{"/pictures/logo.png", 200, "logo"},
        Case{"/icon.ico", 200, "icon"}, Case{"/private/secret.txt", 404, nullptr},
        Case{"/other.ico", 404, nullptr}}) {
    auto reply = client.get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    // A null body marks the refused targets, for which only the status is compared.
    if (c.body) {
      EXPECT_EQ(reply.body, c.body) << c.target;
    }
  }
  EXPECT_EQ(client.get("/").status, 200) << "the toolkit's application page";
}

TEST_F(WebServerHttp, TheProgramsRoutesAreServedBesideTheToolkits) {
  // Filled in by the callback below, which serve() passes on to the server. It is captured by
  // reference, so this variable must outlive the call.
  ui::WebApp* given = nullptr;
  auto server = serve([&given](http::Router& router, ui::WebApp& web) {
    given = &web;
    router.text("/own", {[](http::StringRequest&&, http::Responder responder) {
                           responder.send(http::plainAnswer(http::bhttp::status::ok, "own"));
                         },
                         0});
  });
  // The callback must be handed the very WebApp the server runs, not another one, or routes added
  // by the program would act on different sessions.
  EXPECT_EQ(given, &server->webApp());
  HttpClient client(server->port());
  // The added route answers, and the check after it shows that it did not displace the toolkit's
  // own page.
  EXPECT_EQ(client.get("/own").body, "own");
  EXPECT_EQ(client.get("/").status, 200);
}

}  // namespace
