#include "DavServices.h"

#include "BasicAuth.h"

namespace dav {

namespace {

// The realm a client shows when it asks for the password: the site's title, or a plain one
// when the title cannot stand in a header.
std::string challengeFor(const std::string& title) {
  try {
    if (!title.empty()) return basicChallenge(title);
  } catch (const std::invalid_argument&) {
  }
  return basicChallenge("netdisk");
}

}  // namespace

DavServices::DavServices(const app::TUniServerModule& module, boost::asio::any_io_executor workers,
                         const DavSettings& settings)
    : module(module),
      database(module.databasePool()),
      filesFolder(module.filesFolder()),
      arrivals(module.tempFolder() / "dav"),
      workers(std::move(workers)),
      credentials(settings.credentialCapacity, settings.credentialTtl),
      files("/", module.filesFolder()),
      challenge(challengeFor(module.settings().title)) {}

}  // namespace dav
