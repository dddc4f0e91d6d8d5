// The browser keys that the web endpoints read from a request's cookies.
#include "ui/session/WebApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

const std::string kOwn(32, 'a');
const std::string kPlanted = "0123456789abcdef0123456789abcdef";

struct CookieCase {
  std::vector<std::string> fields;  // one Cookie field each
  std::vector<std::string> keys;
};

class BrowserKeysTest : public testing::TestWithParam<CookieCase> {};

TEST_P(BrowserKeysTest, ReadsEveryWellFormedKeyOnceInOrder) {
  http::RequestHeader request;
  for (const std::string& field : GetParam().fields)
    request.insert(http::bhttp::field::cookie, field);
  std::vector<std::string> keys;
  for (const BrowserKey& key : WebApp::browserKeysOf(request)) keys.push_back(key.text());
  EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserKeysTest,
    testing::Values(
        CookieCase{{}, {}}, CookieCase{{"nd_browser=" + kOwn}, {kOwn}},
        // one planted for a longer path comes first; the browser's own still counts
        CookieCase{{"nd_browser=" + kPlanted + "; nd_browser=" + kOwn}, {kPlanted, kOwn}},
        CookieCase{{"nd_browser=nonsense; a=1;nd_browser=" + kOwn}, {kOwn}},
        CookieCase{{"nd_browser=" + kOwn + "; nd_browser=" + kOwn}, {kOwn}},
        CookieCase{{"nd_browser=" + kPlanted, "nd_browser=" + kOwn}, {kPlanted, kOwn}},
        CookieCase{{"xnd_browser=" + kOwn + "; nd_browser=" + std::string(32, 'A')}, {}}));

}  // namespace
}  // namespace ui
