#include "http/Origin.h"

#include <gtest/gtest.h>

namespace http {
namespace {

struct OriginCase {
  const char* host;
  const char* origin;     // nullptr: no Origin header
  const char* fetchSite;  // nullptr: no Sec-Fetch-Site header
  bool crossOrigin;
};

void PrintTo(const OriginCase& c, std::ostream* out) {
  *out << "Host " << c.host << ", Origin " << (c.origin ? c.origin : "(none)")
       << ", Sec-Fetch-Site " << (c.fetchSite ? c.fetchSite : "(none)");
}

class OriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, TellsRequestsOfOtherOrigins) {
  const OriginCase& c = GetParam();
  RequestHeader request;
  request.method(bhttp::verb::post);
  request.target("/events");
  request.set(bhttp::field::host, c.host);
  if (c.origin) request.set(bhttp::field::origin, c.origin);
  if (c.fetchSite) request.set("Sec-Fetch-Site", c.fetchSite);
  EXPECT_EQ(isCrossOrigin(request), c.crossOrigin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginTest,
    testing::Values(
        // the same origin
        OriginCase{"127.0.0.1:8080", "http://127.0.0.1:8080", nullptr, false},
        OriginCase{"Disk.Example.org", "http://disk.example.org", nullptr, false},
        OriginCase{"disk.example.org:80", "http://disk.example.org", nullptr, false},
        OriginCase{"disk.example.org", "https://disk.example.org:443", nullptr, false},
        OriginCase{"[::1]:8080", "http://[::1]:8080", "same-origin", false},
        // another port of the same host is another origin (and the same site for cookies)
        OriginCase{"127.0.0.1:8080", "http://127.0.0.1:9090", nullptr, true},
        OriginCase{"127.0.0.1:8080", "http://127.0.0.1", nullptr, true},
        OriginCase{"disk.example.org", "http://evil.example.org", nullptr, true},
        OriginCase{"disk.example.org", "http://disk.example.org.evil.net", nullptr, true},
        // the Origin header decides over Sec-Fetch-Site
        OriginCase{"127.0.0.1:8080", "http://127.0.0.1:9090", "same-origin", true},
        // what cannot be read is refused
        OriginCase{"127.0.0.1:8080", "null", nullptr, true},
        OriginCase{"127.0.0.1:8080", "", nullptr, true},
        OriginCase{"127.0.0.1:8080", "http://127.0.0.1:8080/page", nullptr, true},
        OriginCase{"127.0.0.1:8080", "http://user@127.0.0.1:8080", nullptr, true},
        OriginCase{"", "http://127.0.0.1:8080", nullptr, true},
        // without Origin, the fetch metadata
        OriginCase{"127.0.0.1:8080", nullptr, "same-origin", false},
        OriginCase{"127.0.0.1:8080", nullptr, "none", false},
        OriginCase{"127.0.0.1:8080", nullptr, "same-site", true},
        OriginCase{"127.0.0.1:8080", nullptr, "Cross-Site", true},
        // neither: tools and older browsers
        OriginCase{"127.0.0.1:8080", nullptr, nullptr, false}));

}  // namespace
}  // namespace http
