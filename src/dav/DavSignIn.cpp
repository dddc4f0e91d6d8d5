#include "DavSignIn.h"

#include "BasicAuth.h"

#include "app/AccountDefences.h"
#include "app/ActivityLog.h"
#include "base/Log.h"
#include "store/CaseFold.h"
#include "store/Password.h"
#include "store/Statements.h"

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>

namespace dav {

namespace bhttp = http::bhttp;

namespace {

// One sign-in that needs its password checked, from the account's row to the outcome.
struct Attempt {
  DavServices& services;
  http::Framing framing;
  std::string client;
  BasicCredentials credentials;
  std::string accountKey = {};              // the name as the defences count it
  std::optional<std::string> account = {};  // the name as stored, when an account has it
  std::optional<std::string> stored = {};   // its stored password form
  std::function<void(SignedIn)> done;
  // Set on the hashing pool, read once the outcome is posted back to the workers.
  bool matched = false;
  std::string rehashed = {};  // replaces a matched clear value

  app::AccountDefences& defences() const { return services.module.accountDefences(); }

  // As the page's check: one argon2id computation at least, account or none.
  void check() noexcept {
    try {
      if (stored) matched = store::CheckPassword(credentials.password, *stored);
      if (!stored || !store::isHashedForm(*stored)) {
        if (matched) {
          rehashed = store::HashPassword(credentials.password);
        } else {
          store::checkPasswordOfNoAccount(credentials.password);
        }
      }
    } catch (const std::exception& e) {
      base::log(base::LogLevel::error, "signin_check_failed", {{"message", e.what()}});
    }
  }
};

http::Response tooFrequent(http::Framing framing) {
  auto response =
      http::textResponse(framing, bhttp::status::service_unavailable, "text/plain; charset=utf-8",
                         "Too many sign-ins at once; try again shortly.\n");
  response.set(bhttp::field::retry_after, "1");
  return response;
}

http::Response accountsUnreadable(http::Framing framing) {
  return http::textResponse(framing, bhttp::status::service_unavailable,
                            "text/plain; charset=utf-8", "The accounts cannot be read.\n");
}

// A clear stored form that matched is replaced by its hash, as the page does; the cache then
// holds the new form, which the next request reads.
void upgradeStoredForm(Attempt& attempt) {
  if (attempt.rehashed.empty()) return;
  try {
    auto database = attempt.services.database->borrow();
    if (database->execute(store::sql::kUpgradePassword,
                          {attempt.rehashed, attempt.credentials.name, *attempt.stored}) == 1) {
      attempt.stored = attempt.rehashed;
    }
  } catch (const std::exception& e) {
    base::log(base::LogLevel::warn, "password_upgrade_failed", {{"message", e.what()}});
  }
}

void finish(const std::shared_ptr<Attempt>& attempt) {
  if (!attempt->matched) {
    attempt->defences().signInFailed(attempt->client, app::Clock::now());
    app::logAccountEventOf(attempt->client, "signin_failed", attempt->credentials.name);
    return attempt->done(signInRequired(attempt->services, attempt->framing));
  }
  attempt->defences().signedIn(attempt->accountKey, attempt->client);
  upgradeStoredForm(*attempt);
  attempt->services.credentials.remember(attempt->credentials.name, attempt->credentials.password,
                                         *attempt->account, *attempt->stored);
  app::logAccountEventOf(attempt->client, "signed_in", *attempt->account);
  attempt->done(*attempt->account);
}

// The hash counts as work of the workers until its outcome is posted to them, so that they are
// not joined and destroyed while the hashing thread still posts.
void checkPassword(const std::shared_ptr<Attempt>& attempt) {
  auto workers = boost::asio::prefer(attempt->services.workers,
                                     boost::asio::execution::outstanding_work.tracked);
  const bool queued = attempt->defences().hashing.submit([attempt, workers]() mutable {
    attempt->check();
    boost::asio::post(workers, [attempt] { finish(attempt); });
    workers = {};
  });
  if (queued) return;
  attempt->defences().signInWithdrawn(attempt->accountKey, attempt->client);
  attempt->done(tooFrequent(attempt->framing));
}

// The account's row: whether it exists, its name as stored and its password's stored form.
void readAccount(Attempt& attempt) {
  auto database = attempt.services.database->borrow();
  const store::Rows rows = database->query(store::sql::kAccountsByName, {attempt.credentials.name});
  if (rows.rows.empty()) return;
  attempt.account = rows.rows.front()[0].asText();
  attempt.stored = rows.rows.front()[1].asText();
}

}  // namespace

http::Response signInRequired(const DavServices& services, http::Framing framing) {
  auto response = http::textResponse(framing, bhttp::status::unauthorized,
                                     "text/plain; charset=utf-8", "Sign in with your account.\n");
  response.set(bhttp::field::www_authenticate, services.challenge);
  return response;
}

void signIn(DavServices& services, const http::RequestHeader& header, const std::string& client,
            std::function<void(SignedIn)> done) {
  const http::Framing framing(header);
  const auto field = header.find(bhttp::field::authorization);
  if (field == header.end()) return done(signInRequired(services, framing));
  auto parsed = parseBasicAuthorization(http::toStd(field->value()));
  auto* credentials = std::get_if<BasicCredentials>(&parsed);
  if (!credentials || credentials->name.empty()) return done(signInRequired(services, framing));

  auto attempt = std::make_shared<Attempt>(Attempt{.services = services,
                                                   .framing = framing,
                                                   .client = client,
                                                   .credentials = std::move(*credentials),
                                                   .done = std::move(done)});
  if (auto account = services.credentials.findRecent(attempt->credentials.name,
                                                     attempt->credentials.password)) {
    return attempt->done(std::move(*account));
  }
  try {
    readAccount(*attempt);
  } catch (const std::exception& e) {
    base::log(base::LogLevel::warn, "signin_unreadable", {{"message", e.what()}});
    return attempt->done(accountsUnreadable(framing));
  }
  if (auto account = services.credentials.find(attempt->credentials.name,
                                               attempt->credentials.password, attempt->stored)) {
    return attempt->done(std::move(*account));
  }
  attempt->accountKey = store::caseFoldedKey(attempt->credentials.name);
  const auto delay =
      attempt->defences().signInStarts(attempt->accountKey, client, false, app::Clock::now());
  if (delay <= std::chrono::milliseconds::zero()) return checkPassword(attempt);
  auto timer = std::make_shared<boost::asio::steady_timer>(services.workers, delay);
  timer->async_wait([attempt, timer](const boost::system::error_code&) { checkPassword(attempt); });
}

}  // namespace dav
