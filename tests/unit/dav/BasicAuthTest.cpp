#include "dav/BasicAuth.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace dav {
namespace {

std::string base64Of(std::string_view text);

TEST(BasicAuthTest, ReadsTheNameAndPassword) {
  struct Case {
    const char* header;
    std::string name;
    std::string password;
  };
  const Case cases[] = {
      {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Aladdin", "open sesame"},
      {"Basic dGVzdDoxMjPCow==", "test", "123£"},  // RFC 7617's UTF-8 example
      {"basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Aladdin", "open sesame"},
      {"BASIC   QWxhZGRpbjpvcGVuIHNlc2FtZQ== \t", "Aladdin", "open sesame"},
      {"Basic 5byg5LiJOuWvhjpjb2Rl", "张三", "密:code"},  // only the first ':' splits
      {"Basic Og==", "", ""},
  };
  for (const Case& c : cases) {
    const auto result = parseBasicAuthorization(c.header);
    const auto* credentials = std::get_if<BasicCredentials>(&result);
    ASSERT_NE(credentials, nullptr) << c.header;
    EXPECT_EQ(credentials->name, c.name) << c.header;
    EXPECT_EQ(credentials->password, c.password) << c.header;
  }
}

TEST(BasicAuthTest, RefusesWhatIsNotPlainBasicCredentials) {
  struct Case {
    std::string header;
    BasicRefusal refusal;
  };
  const std::string longest(kMaxBasicCredentialBytes - 1, 'x');
  const Case cases[] = {
      {"", BasicRefusal::OtherScheme},
      {"Bearer QWxhZGRpbjpvcGVuIHNlc2FtZQ==", BasicRefusal::OtherScheme},
      {"BasicQWxhZGRpbjpvcGVuIHNlc2FtZQ==", BasicRefusal::OtherScheme},
      {"Basic", BasicRefusal::NotBase64},
      {"Basic ", BasicRefusal::NotBase64},
      {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ", BasicRefusal::NotBase64},     // padding left out
      {"Basic QWxhZGRpbjpv cGVuIHNlc2FtZQ==", BasicRefusal::NotBase64},  // a space inside
      {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==,", BasicRefusal::NotBase64},
      {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n", BasicRefusal::NotBase64},
      {"Basic dGVzdDoxMjPCo_==", BasicRefusal::NotBase64},  // the URL-safe alphabet
      {"Basic Ow==", BasicRefusal::NoColon},                // ";"
      {"Basic Oxx=", BasicRefusal::NotBase64},              // bits past the last byte set
      {"Basic " + base64Of("Aladdin"), BasicRefusal::NoColon},
      {"Basic " + base64Of("Al\xC3:pw"), BasicRefusal::NotUtf8},
      {"Basic " + base64Of("Al:p\xFFw"), BasicRefusal::NotUtf8},
      {"Basic " + base64Of(std::string("Al\0ice:pw", 9)), BasicRefusal::ControlInName},
      {"Basic " + base64Of("Al\tice:pw"), BasicRefusal::ControlInName},
      {"Basic " + base64Of("Al\x7Fice:pw"), BasicRefusal::ControlInName},
      {"Basic " + base64Of("Al\xC2\x85ice:pw"), BasicRefusal::ControlInName},  // NEL
      {"Basic " + base64Of(":" + longest + "xx"), BasicRefusal::TooLong},
      {"Basic " + base64Of(":" + std::string(4096, 'x')), BasicRefusal::TooLong},
  };
  for (const Case& c : cases) {
    const auto result = parseBasicAuthorization(c.header);
    ASSERT_TRUE(std::holds_alternative<BasicRefusal>(result)) << c.header;
    EXPECT_EQ(std::get<BasicRefusal>(result), c.refusal) << c.header;
    EXPECT_FALSE(describe(std::get<BasicRefusal>(result)).empty());
  }
}

TEST(BasicAuthTest, TakesCredentialsUpToTheCap) {
  const std::string password(kMaxBasicCredentialBytes - 1, 'x');
  const auto result = parseBasicAuthorization("Basic " + base64Of(":" + password));
  ASSERT_TRUE(std::holds_alternative<BasicCredentials>(result));
  EXPECT_EQ(std::get<BasicCredentials>(result).password, password);
  // The password may hold what the name may not: a control character.
  const auto tab = parseBasicAuthorization("Basic " + base64Of("Al:p\tw"));
  ASSERT_TRUE(std::holds_alternative<BasicCredentials>(tab));
  EXPECT_EQ(std::get<BasicCredentials>(tab).password, "p\tw");
}

TEST(BasicAuthTest, WritesTheChallengeWithTheRealmQuoted) {
  EXPECT_EQ(basicChallenge("netdisk"), R"(Basic realm="netdisk", charset="UTF-8")");
  EXPECT_EQ(basicChallenge(R"(my "disk" \ 网盘)"),
            R"(Basic realm="my \"disk\" \\ 网盘", charset="UTF-8")");
  EXPECT_THROW(basicChallenge("disk\r\nSet-Cookie: x=1"), std::invalid_argument);
}

// Standard base64 with padding, written out here so that the tests do not lean on the decoder's
// own library to build their input.
std::string base64Of(std::string_view text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    unsigned group = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) group |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) group |= static_cast<unsigned char>(text[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace
}  // namespace dav
