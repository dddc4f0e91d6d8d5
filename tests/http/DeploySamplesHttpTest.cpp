// The samples of deploy/ against the program and the system programs that read them: every
// setting of `serve` in netdisk.env and no other, the unit's exposure as systemd-analyze scores
// it, and the HAProxy sample with a TLS front that HAProxy accepts.
#include "BalancerProcess.h"
#include "DeploySamples.h"
#include "FileContents.h"
#include "NetdiskFixture.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::contents;
using testing_support::deploySample;
using testing_support::runProgram;
using testing_support::systemProgram;

// The variables that `netdisk serve --help` names for its options.
std::set<std::string> serveVariables() {
  // A failing exit is recorded without ending the function, so the set may come back empty and the
  // caller has to check it.
  const auto help = testing_support::runNetdisk({"serve", "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  std::set<std::string> names;
  // The group leaves out the prefix, so "Env:NETDISK_PORT" yields "NETDISK_PORT", the form in
  // which an environment file names the setting.
  const std::regex variable(R"(Env:(NETDISK_[A-Z0-9_]+))");
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), variable), end; it != end; ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

// Each setting of an environment file, active (`NAME=VALUE`) or commented out (`#NAME=VALUE`),
// with whether it is active and its value.
struct Setting {
  // True once one line sets the name without a leading "#", whatever commented lines come before
  // or after.
  bool active = false;
  // The last active line's value; commented lines fill it only while it is empty.
  std::string value;
};
std::map<std::string, Setting> fileSettings(const fs::path& file) {
  std::map<std::string, Setting> settings;
  std::istringstream lines(contents(file));
  // The "#" must touch the name, so prose such as "# The port" does not match and is passed over,
  // as are blank lines and names with lower-case letters.
  const std::regex setting(R"(^(#?)([A-Z][A-Z0-9_]*)=(.*)$)");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, match, setting)) continue;
    Setting& entry = settings[match[2]];
    entry.active = entry.active || match[1].length() == 0;
    // With "#A=1", "A=2" and "#A=3" in turn, the value goes from 1 to 2 and stays 2, since the
    // third line is commented and the value is no longer empty.
    if (match[1].length() == 0 || entry.value.empty()) entry.value = match[3];
  }
  return settings;
}

// A setting that is commented out counts as present, since the map holds both kinds.
std::set<std::string> missingFrom(const std::set<std::string>& names,
                                  const std::map<std::string, Setting>& settings) {
  std::set<std::string> missing;
  for (const auto& name : names) {
    if (!settings.contains(name)) missing.insert(name);
  }
  return missing;
}

// An empty set gives an empty text, so comparing the result with "" both checks for no names and
// prints the offending ones on failure.
std::string joined(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

class DeploySamples : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS_PROGRAM_BUILT(); }

  // The system program `name`, or a skip (a failure under CI, whose machine installs it).
  static std::optional<fs::path> required(const char* name, const char* package) {
    auto program = systemProgram(name);
    // The failure is recorded without leaving the function, and the empty result still reaches the
    // caller, which does the skipping. googletest reports a test that has both failed and skipped
    // as failed.
    if (!program && std::getenv("CI")) {
      ADD_FAILURE() << name << " is missing (scripts/install-deps installs " << package << ")";
    }
    return program;
  }
};

TEST_F(DeploySamples, NetdiskEnvHoldsEverySettingOfServeAndNoOther) {
  const std::set<std::string> options = serveVariables();
  // With no names read from the help, the check for missing settings would pass without comparing
  // anything.
  ASSERT_TRUE(options.contains("NETDISK_PORT")) << "the help names no variables";
  const auto settings = fileSettings(deploySample("netdisk.env"));

  EXPECT_EQ(joined(missingFrom(options, settings)), "") << "settings of serve missing";
  std::set<std::string> unknown;
  for (const auto& [name, setting] : settings) {
    if (!options.contains(name)) unknown.insert(name);
  }
  EXPECT_EQ(joined(unknown), "") << "settings that serve does not read";
}

TEST_F(DeploySamples, NetdiskEnvListensOnLoopbackBehindTheSampleProxy) {
  const auto settings = fileSettings(deploySample("netdisk.env"));
  for (const char* name : {"NETDISK_LISTEN", "NETDISK_PORT", "NETDISK_TRUSTED_PROXY"}) {
    // A value alone proves nothing, as it may come from a commented line. The assertion also keeps
    // the at() calls below from throwing.
    ASSERT_TRUE(settings.contains(name) && settings.at(name).active) << name << " is not set";
  }
  EXPECT_EQ(settings.at("NETDISK_LISTEN").value, "127.0.0.1");
  EXPECT_EQ(settings.at("NETDISK_TRUSTED_PROXY").value, "127.0.0.1");
  const std::string port = settings.at("NETDISK_PORT").value;
  // The closing "/;" ties the match to the whole port: 80 would not match a line that passes to
  // 8080.
  EXPECT_NE(contents(deploySample("nginx.conf")).find("proxy_pass http://127.0.0.1:" + port + "/;"),
            std::string::npos)
      << "nginx.conf does not pass requests to 127.0.0.1:" << port;
}

TEST_F(DeploySamples, TheServiceUnitScoresAtMostThreeInSystemdAnalyzeSecurity) {
  const auto analyze = required("systemd-analyze", "systemd");
  if (!analyze) GTEST_SKIP() << "systemd-analyze is missing";
  // Offline, systemd-analyze scores the unit file at the given path, so the service need not be
  // installed or running.
  const auto run = runProgram(*analyze, {"security", "--offline=true", "--no-pager",
                                         deploySample("netdisk.service").string()});
  std::smatch score;
  ASSERT_TRUE(
      std::regex_search(run.out, score, std::regex(R"(Overall exposure level for \S+: ([0-9.]+))")))
      << run.out << run.err;
  EXPECT_LE(std::stod(score[1]), 3.0) << run.out;
}

TEST_F(DeploySamples, TheHaproxySampleEndsTlsAndTellsTheServers) {
  const auto haproxy = testing_support::BalancerProcess::program();
  const auto openssl = required("openssl", "openssl");
  if (!haproxy || !openssl) GTEST_SKIP() << "haproxy or openssl is missing";
  const std::string sample = contents(deploySample("haproxy.cfg"));
  // The match holds iterators into `sample`, which must therefore stay unchanged while `front` is
  // in use; the edit further down is made on a copy.
  const std::smatch front = [&] {
    std::smatch match;
    std::regex_search(sample, match, std::regex(R"(\n\s*bind :443 ssl crt (\S+))"));
    return match;
  }();
  ASSERT_FALSE(front.empty()) << "no `bind :443 ssl crt FILE` line";
  EXPECT_NE(sample.find("http-request set-header X-Forwarded-Proto https"), std::string::npos);
  EXPECT_NE(sample.find("redirect scheme https"), std::string::npos);

  const testing_support::NetdiskFixture fixture;
  const fs::path key = fixture.root() / "key.pem";
  const fs::path certificate = fixture.root() / "certificate.pem";
  // With -nodes the key is written without a passphrase, which HAProxy would otherwise need in
  // order to load it.
  const auto made = runProgram(
      *openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                 "/CN=disk.example.org", "-keyout", key.string(), "-out", certificate.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const fs::path pem = fixture.root() / "disk.pem";
  // HAProxy takes the certificate and its key from one file here. The temporary stream closes at
  // the end of the statement, so the file is complete before it is read.
  std::ofstream(pem) << contents(certificate) << contents(key);
  std::string config = sample;
  // The offsets were found in `sample` and hold for its copy as long as this is the first edit.
  // Only the file name changes; the rest of the bind line is checked as the sample has it.
  config.replace(static_cast<std::size_t>(front.position(1)),
                 static_cast<std::size_t>(front.length(1)), pem.string());
  const fs::path file = fixture.root() / "haproxy.cfg";
  std::ofstream(file) << config;

  // With -c HAProxy checks the configuration and exits without serving. It loads the certificate
  // while doing so, hence the real one made above.
  const auto checked = runProgram(*haproxy, {"-c", "-f", file.string()});
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

}  // namespace
