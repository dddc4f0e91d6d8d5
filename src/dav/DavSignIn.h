// The WebDAV door's sign-in: HTTP Basic on every request, against the account's stored
// password, with the page's defences.
//
// A name and password verified within the credential cache's time to live are taken at once,
// while the account's stored form is still the one verified (so a `netdisk user passwd` in any
// process, or a deleted account, ends them at the next request). Any other attempt is one
// sign-in as the page counts them (app::AccountDefences): held back by the delays of earlier
// failures for the name and from the client's address, then checked by one argon2id computation
// on the hashing pool (or one of the same cost for a name that has no account, so the time does
// not tell), and logged as the page logs sign-ins, `signed_in` or `signin_failed`. A stored
// password of an older installation that matches is hashed in its place, as the page does.
#pragma once

#include "DavServices.h"

#include "http/Message.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace dav {

// The account's name as stored, or the answer to send in place of the method's: 401 with the
// Basic challenge (no credentials, credentials of another scheme or malformed, a wrong name or
// password), 503 when the hashing pool's queue is full.
using SignedIn = std::variant<std::string, http::Response>;

// Signs the request in and calls `done` with the outcome, exactly once, on a thread of
// `services.workers` (perhaps on the calling thread, before this returns, for a cached sign-in
// or a refusal that needs no check). `header` must stay valid until then. Never blocks the
// caller for a delay or a check; throws nothing.
void signIn(DavServices& services, const http::RequestHeader& header, const std::string& client,
            std::function<void(SignedIn)> done);

// A 401 that asks for Basic credentials.
http::Response signInRequired(const DavServices& services, http::Framing framing);

}  // namespace dav
