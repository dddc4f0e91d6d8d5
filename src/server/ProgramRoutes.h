// The routes the program adds to the toolkit's: files/, /healthz and the WebDAV door under
// /dav, each over the server module's store and files and run on the web server's workers.
#pragma once

#include "app/ServerModule.h"
#include "dav/DavServices.h"
#include "http/Router.h"
#include "ui/session/WebApp.h"

namespace server {

// For ui::WebServer's `extraRoutes`.
void installProgramRoutes(http::Router& router, ui::WebApp& web,
                          const app::TUniServerModule& serverModule,
                          const dav::DavSettings& davSettings);

}  // namespace server
