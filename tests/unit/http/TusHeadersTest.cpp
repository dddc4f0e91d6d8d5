/*
 * Checks the parsers for the request headers of the tus upload protocol and the setters for its
 * answer headers. The parsers take raw header text and give either a value or an error with an
 * HTTP status, so several tests run a table in which an empty optional stands for a refusal. The
 * setters write into a Fields object, which the last test reads back by header name.
 */
#include "http/TusHeaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace http {
namespace {

using namespace std::string_literals;

TEST(TusHeadersTest, OnlyVersionOneZeroZeroIsSpoken) {
  EXPECT_EQ(checkTusResumable("1.0.0"), std::nullopt);
  // The match is exact: a trailing blank, a list or a v prefix is refused too, with 412 rather
  // than 400.
  for (const char* value : {"", "0.2.2", "1.0", "1.0.0 ", "1.0.0,0.2.2", "v1.0.0"}) {
    const auto error = checkTusResumable(value);
    ASSERT_TRUE(error) << value;
    EXPECT_EQ(error->status, bhttp::status::precondition_failed) << value;
  }
}

TEST(TusHeadersTest, OffsetsAndLengthsAreBareDecimalNumbersThatFitAFileOffset) {
  const struct {
    const char* value;
    std::optional<std::uint64_t> number;  // none: refused
  } cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"007", 7},
      {"9223372036854775807", 9223372036854775807U},  // 2^63 - 1
      {"9223372036854775808", std::nullopt},
      {"18446744073709551616", std::nullopt},  // 2^64: wraps in a careless parse
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"12a", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) {
    // Both parsers must agree on each row. Comparing optionals covers both outcomes, as a refused
    // text has to leave value empty.
    for (const auto& parse : {parseUploadOffset, parseUploadLength}) {
      const auto parsed = parse(c.value);
      EXPECT_EQ(parsed.value, c.number) << '"' << c.value << '"';
      if (!parsed.ok()) {
        EXPECT_EQ(parsed.error.status, bhttp::status::bad_request);
        EXPECT_NE(parsed.error.message.find("Upload-"), std::string::npos) << "names the header";
      }
    }
  }
}

TEST(TusHeadersTest, ACreationDeclaresALengthOrDefersItButNotBoth) {
  using Declared = std::optional<std::optional<std::uint64_t>>;  // outer none: refused
  const struct {
    std::optional<std::string_view> length;
    std::optional<std::string_view> defer;
    Declared declared;
  } cases[] = {
      {"10", std::nullopt, std::optional<std::uint64_t>(10)},
      {std::nullopt, "1", std::optional<std::uint64_t>()},
      {std::nullopt, std::nullopt, std::nullopt},
      {"10", "1", std::nullopt},
      {std::nullopt, "0", std::nullopt},
      {std::nullopt, "true", std::nullopt},
      {"-10", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDeclaredLength(c.length, c.defer);
    EXPECT_EQ(parsed.value, c.declared)
        << c.length.value_or("(none)") << " / " << c.defer.value_or("(none)");
  }
}

TEST(TusHeadersTest, MetadataIsUniqueKeysWithStrictBase64Values) {
  // YSxi decodes to a,b, so a comma within a value does not split the pair. The s suffix keeps the
  // zero byte of \x00\xff, where a plain C string would end. In YR== the R is 17, binary 010001,
  // whose low four bits belong to no byte and must be zero, as they are in Q, which is 16.
  const struct {
    const char* value;
    std::optional<TusMetadata> pairs;  // none: refused
  } cases[] = {
      {"", TusMetadata{}},
      {"filename aGVsbG8=", TusMetadata{{"filename", "hello"}}},
      {"filename aGVsbG8=,is_confidential",
       TusMetadata{{"filename", "hello"}, {"is_confidential", ""}}},
      {"a YSxi ,\tb AP8=", TusMetadata{{"a", "a,b"}, {"b", "\x00\xff"s}}},
      {"empty ", TusMetadata{{"empty", ""}}},
      {"k!#$%&'()*+-./:;<=>?@[]^_`{|}~ YQ==", TusMetadata{{"k!#$%&'()*+-./:;<=>?@[]^_`{|}~", "a"}}},
      {"a YQ==,a Yg==", std::nullopt},  // a key twice
      {"a YQ==,", std::nullopt},        // an empty pair
      {",a YQ==", std::nullopt},
      {"a\tYQ==", std::nullopt},          // a tab is no separator
      {"k\xc3\xa9y YQ==", std::nullopt},  // a key not ASCII
      {"k\x01 YQ==", std::nullopt},
      {"a YQ", std::nullopt},    // unpadded
      {"a YR==", std::nullopt},  // left-over bits not zero
      {"a YQ=a", std::nullopt},  // padding inside
      {"a Y===", std::nullopt},
      {"a YQ==  Yg==", std::nullopt},  // two values
      {"a aGVs bG8=", std::nullopt},
      {"a YQ-_", std::nullopt},  // the URL alphabet
  };
  for (const auto& c : cases) {
    const auto parsed = parseUploadMetadata(c.value);
    EXPECT_EQ(parsed.value, c.pairs) << '"' << c.value << '"';
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error.status, bhttp::status::bad_request) << c.value;
    }
  }
}

TEST(TusHeadersTest, MetadataOverItsCapIsRefused) {
  // Two bytes of key and blank plus twelve make 14. Twelve A's are three whole base64 groups and
  // AAAA is a fourth, so the longer text is well formed and only the cap can refuse it.
  const std::string atCap = "k " + std::string(12, 'A');
  EXPECT_TRUE(parseUploadMetadata(atCap, atCap.size()).ok());
  const auto over = parseUploadMetadata(atCap + "AAAA", atCap.size());
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.error.message.find("longer than 14 bytes"), std::string::npos)
      << over.error.message;
  // This text is two bytes longer than kTusMetadataCap, and no cap is passed.
  EXPECT_FALSE(parseUploadMetadata("k " + std::string(kTusMetadataCap, 'A')).ok());
}

TEST(TusHeadersTest, ChecksumIsSha1WithATwentyByteDigest) {
  TusChecksum abc;  // SHA-1 of "abc"
  const std::uint8_t digest[] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                 0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  std::copy(std::begin(digest), std::end(digest), abc.sha1.begin());
  EXPECT_EQ(parseUploadChecksum("sha1 qZk+NkcGgWq6PiVxeFDCbJzQ2J0=").value, abc);
  // YWJj is valid base64 but decodes to three bytes, not twenty. The upper-case SHA1 and the
  // second blank show that name and separator are matched exactly.
  for (const char* value : {"", "sha1", "sha1 ", "md5 qZk+NkcGgWq6PiVxeFDCbJzQ2J0=",
                            "SHA1 qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", "sha1 qZk+NkcGgWq6PiVxeFDCbJzQ2J0",
                            "sha1 qZk+NkcGgWq6PiVxeFDCbJzQ2J0=AAAA", "sha1 YWJj",
                            "sha1  qZk+NkcGgWq6PiVxeFDCbJzQ2J0="}) {
    const auto parsed = parseUploadChecksum(value);
    EXPECT_FALSE(parsed.ok()) << '"' << value << '"';
    EXPECT_EQ(parsed.error.status, bhttp::status::bad_request) << value;
  }
}

TEST(TusHeadersTest, DiscoveryTellsVersionExtensionsAndLimits) {
  Fields plain;
  // Without a size limit or checksum support the matching headers are left out altogether, not
  // sent empty.
  setTusDiscovery(plain, {});
  EXPECT_EQ(plain[kTusVersionHeader], "1.0.0");
  EXPECT_EQ(plain[kTusExtensionHeader], "creation,creation-with-upload,termination,expiration");
  EXPECT_EQ(plain.count(kTusMaxSizeHeader), 0U);
  EXPECT_EQ(plain.count(kTusChecksumAlgorithmHeader), 0U);
  EXPECT_EQ(plain.count(kTusResumableHeader), 0U);

  Fields full;
  // The 4 is widened before the shift, as 4 << 30 is 2^32 and does not fit a 32-bit int.
  setTusDiscovery(full, {std::uint64_t{4} << 30, true});
  EXPECT_EQ(full[kTusExtensionHeader],
            "creation,creation-with-upload,termination,expiration,checksum");
  EXPECT_EQ(full[kTusMaxSizeHeader], "4294967296");
  EXPECT_EQ(full[kTusChecksumAlgorithmHeader], "sha1");

  Fields answer;
  setTusResumable(answer);
  // The 999 milliseconds are dropped, not rounded up: the header still names second 37.
  setUploadExpires(
      answer, std::chrono::system_clock::from_time_t(784111777) + std::chrono::milliseconds(999));
  EXPECT_EQ(answer[kTusResumableHeader], "1.0.0");
  EXPECT_EQ(answer[kUploadExpiresHeader], "Sun, 06 Nov 1994 08:49:37 GMT");
}

}  // namespace
}  // namespace http
