/*
 * Checks the two steps that lead from a request's path to an open file. safePathFromUrl turns
 * percent-encoded text into a relative path or into nullopt, and its cases need no disk.
 * openBeneath then opens such a path below a folder, which takes real files and symlinks, so the
 * second fixture builds a scratch tree for each test and removes it afterwards. That second step
 * is given escapes and symlinks directly, so its checks do not lean on the first.
 */
#include "http/PathSafety.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace http {
namespace {

namespace fs = std::filesystem;

struct UrlCase {
  const char* encoded;
  const char* decoded;  // nullptr: refused
};

class SafePathFromUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(SafePathFromUrlTest, DecodesOnceAndRefusesWhatCouldLeaveTheFolder) {
  const UrlCase& c = GetParam();
  const auto result = safePathFromUrl(c.encoded);
  if (c.decoded) {
    EXPECT_EQ(result, std::optional<std::string>(c.decoded)) << c.encoded;
  } else {
    EXPECT_EQ(result, std::nullopt) << c.encoded;
  }
}

// %252e%252e/secret decodes once to %2e%2e/secret, which a second decoding would turn into
// ../secret, so it is refused rather than returned. a..b passes because its dots are only part of
// a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafePathFromUrlTest,
    testing::Values(UrlCase{"index.html", "index.html"}, UrlCase{"img/a%20b.png", "img/a b.png"},
                    UrlCase{"%E4%B8%AD.txt", "\xE4\xB8\xAD.txt"}, UrlCase{"a..b", "a..b"},
                    UrlCase{"..", nullptr}, UrlCase{"../etc/passwd", nullptr},
                    UrlCase{"a/../../b", nullptr}, UrlCase{"%2e%2e", nullptr},
                    UrlCase{"%2E%2e/secret", nullptr}, UrlCase{"..%2fsecret", nullptr},
                    UrlCase{"%252e%252e/secret", nullptr}, UrlCase{"a%252fb", nullptr},
                    UrlCase{".", nullptr}, UrlCase{"./a", nullptr}, UrlCase{"..\\secret", nullptr},
                    UrlCase{"a%5c..%5csecret", nullptr}, UrlCase{"a%00.txt", nullptr},
                    UrlCase{"a%0a.txt", nullptr}, UrlCase{"/etc/passwd", nullptr},
                    UrlCase{"%2fetc/passwd", nullptr}, UrlCase{"//etc", nullptr},
                    UrlCase{"a//b", nullptr}, UrlCase{"dir/", nullptr}, UrlCase{"", nullptr},
                    UrlCase{"%zz", nullptr}, UrlCase{"%4", nullptr}));

// A published folder with files, a subfolder and symlinks inside and out, beside a secret.
class OpenBeneathTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "nd-http-paths-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(folder() / "sub");
    write(root_ / "secret.txt", "secret");
    write(folder() / "a.txt", "hello");
    write(folder() / "sub" / "b.txt", "nested");
    fs::create_symlink(root_ / "secret.txt", folder() / "link-out");
    // The target is relative to the link's own folder, so this link stays inside pub and must be
    // refused all the same.
    fs::create_symlink("a.txt", folder() / "link-in");
    fs::create_directory_symlink("sub", folder() / "sub-link");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path folder() const { return root_ / "pub"; }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  std::string readBeneath(std::string_view relative) {
    boost::beast::error_code ec;
    FileSlice file = openBeneath(folder(), relative, ec);
    // A missing file gives the same word as a forbidden one, so the tests tell only that nothing
    // was opened.
    if (ec) return "refused";
    std::string text(64, '\0');
    text.resize(file.read(text.data(), text.size(), ec));
    return text;
  }

  fs::path root_;
};

TEST_F(OpenBeneathTest, OpensPlainNamesAndRefusesSymlinksAndEscapes) {
  EXPECT_EQ(readBeneath("a.txt"), "hello");
  EXPECT_EQ(readBeneath("sub/b.txt"), "nested");
  EXPECT_EQ(readBeneath("link-out"), "refused");
  EXPECT_EQ(readBeneath("link-in"), "refused");
  EXPECT_EQ(readBeneath("sub-link/b.txt"), "refused");
  EXPECT_EQ(readBeneath("../secret.txt"), "refused");
  EXPECT_EQ(readBeneath((root_ / "secret.txt").string()), "refused");
  EXPECT_EQ(readBeneath("missing.txt"), "refused");
}

}  // namespace
}  // namespace http
