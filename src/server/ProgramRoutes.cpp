/*
 * Builds the handlers for files, health and WebDAV from the server module's parts and the web
 * application's workers, and installs them on the router it is given. It starts nothing itself.
 */
#include "server/ProgramRoutes.h"

#include "dav/DavDoor.h"
#include "server/CatalogueFiles.h"
#include "server/HealthCheck.h"

namespace server {

void installProgramRoutes(http::Router& router, ui::WebApp& web,
                          const app::TUniServerModule& serverModule,
                          const dav::DavSettings& davSettings) {
  CatalogueFiles::install(router, std::make_shared<CatalogueFiles>(serverModule.filesFolder(),
                                                                   serverModule.databasePool(),
                                                                   web.sessions(), web.workers()));
  // The route's handler holds the shared pointer, so the check lives as long as the route, with no
  // other owner needed.
  HealthCheck::install(
      router, std::make_shared<HealthCheck>(serverModule.databasePool(), serverModule.config().root,
                                            web.workers()));
  dav::DavDoor::install(router, std::make_shared<dav::DavDoor>(std::make_shared<dav::DavServices>(
                                    serverModule, web.workers(), davSettings)));
}

}  // namespace server
