#include "http/TransferCoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace http {
namespace {

struct FramingCase {
  std::vector<const char*> fields;  // one Transfer-Encoding field each
  unsigned version;
  TransferFraming framing;
};

void PrintTo(const FramingCase& c, std::ostream* out) {
  *out << "HTTP/" << c.version / 10 << "." << c.version % 10;
  for (const char* field : c.fields) *out << ", Transfer-Encoding: \"" << field << "\"";
}

class TransferCodingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(TransferCodingTest, ReadsOnlyABodyWhoseEndIsKnown) {
  const FramingCase& c = GetParam();
  RequestHeader request;
  request.method(bhttp::verb::post);
  request.target("/events");
  request.version(c.version);
  for (const char* field : c.fields) request.insert(bhttp::field::transfer_encoding, field);
  EXPECT_EQ(transferFramingOf(request), c.framing);
}

using F = TransferFraming;
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferCodingTest,
    testing::Values(
        FramingCase{{}, 11, F::none}, FramingCase{{}, 10, F::none},
        FramingCase{{"chunked"}, 11, F::chunked}, FramingCase{{" Chunked\t"}, 11, F::chunked},
        FramingCase{{", chunked ,"}, 11, F::chunked},
        // a last coding other than chunked: Beast takes the body as absent or by length
        FramingCase{{"xchunked"}, 11, F::faulty}, FramingCase{{"chunked, identity"}, 11, F::faulty},
        FramingCase{{"chunked", "identity"}, 11, F::faulty}, FramingCase{{"gzip"}, 11, F::faulty},
        FramingCase{{"chunked;ext=1"}, 11, F::faulty}, FramingCase{{""}, 11, F::faulty},
        FramingCase{{" , "}, 11, F::faulty},
        // chunked twice: Beast reads neither
        FramingCase{{"chunked, chunked"}, 11, F::faulty},
        FramingCase{{"chunked", "gzip, chunked"}, 11, F::faulty},
        // HTTP/1.0 knows no Transfer-Encoding, whatever a proxy makes of it
        FramingCase{{"chunked"}, 10, F::faulty},
        // chunked last: the body's end is known, its other codings are not undone
        FramingCase{{"gzip, chunked"}, 11, F::unsupported},
        FramingCase{{"gzip", "chunked"}, 11, F::unsupported}));

}  // namespace
}  // namespace http
