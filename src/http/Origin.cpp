/*
 * Decides from a request's headers whether another origin's page sent it. Origin is parsed and
 * compared with Host, both in lower case and without the default port; Sec-Fetch-Site is read only
 * when Origin is absent.
 */
#include "Origin.h"

#include "Message.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace http {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "host:port" without the port when it is the scheme's default.
std::string_view withoutDefaultPort(std::string_view authority, std::string_view scheme) {
  const std::string_view port = scheme == "https" ? ":443" : ":80";
  // The colon is part of the suffix, so "a:8443" keeps its port under https while "a:443" becomes
  // "a".
  if (authority.ends_with(port)) authority.remove_suffix(port.size());
  return authority;
}

struct Origin {
  std::string scheme;
  std::string authority;
};

// An origin is "scheme://host[:port]" and nothing more.
std::optional<Origin> parseOrigin(std::string_view text) {
  const auto separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  std::string_view authority = text.substr(separator + 3);
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string_view::npos) {
    return std::nullopt;
  }
  return Origin{lowered(text.substr(0, separator)), lowered(authority)};
}

}  // namespace

bool isCrossOrigin(const RequestHeader& request) {
  const auto origin = request.find(bhttp::field::origin);
  if (origin != request.end()) {
    const auto parsed = parseOrigin(toStd(origin->value()));
    if (!parsed) return true;
    const std::string host = lowered(toStd(request[bhttp::field::host]));
    return host.empty() || withoutDefaultPort(parsed->authority, parsed->scheme) !=
                               withoutDefaultPort(host, parsed->scheme);
  }
  const auto site = request.find("Sec-Fetch-Site");
  if (site == request.end()) return false;
  const std::string value = lowered(toStd(site->value()));
  // Other values, such as "same-site" and "cross-site", count as another origin.
  return value != "same-origin" && value != "none";
}

}  // namespace http
