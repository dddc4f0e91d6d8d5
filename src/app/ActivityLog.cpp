/*
 * Turns account and entry events into info lines of key and value pairs. The functions without a
 * client argument look up the current session's address and pass it to their Of counterparts,
 * which do the writing, so both kinds of caller produce the same fields. The short forms therefore
 * need a current session on the calling thread, while the Of forms touch none.
 */
#include "ActivityLog.h"

#include "base/Log.h"
#include "ui/session/Session.h"

namespace app {

namespace {

std::string_view clientAddress() {
  return ui::Session::current().clientAddress();
}

}  // namespace

void logAccountEvent(std::string_view event, std::string_view account) {
  logAccountEventOf(clientAddress(), event, account);
}

void logEntryEvent(std::string_view event, std::string_view account, const EntryFacts& entry) {
  logEntryEventOf(clientAddress(), event, account, entry);
}

void logShared(std::string_view account, const EntryFacts& entry, bool shared) {
  logSharedOf(clientAddress(), account, entry, shared);
}

void logAccountEventOf(std::string_view client, std::string_view event, std::string_view account) {
  base::log(base::LogLevel::info, event, {{"account", account}, {"client", client}});
}

void logEntryEventOf(std::string_view client, std::string_view event, std::string_view account,
                     const EntryFacts& entry) {
  base::log(base::LogLevel::info, event,
            {{"account", account},
             {"client", client},
             {"category", entry.category},
             {"title", entry.title},
             {"stored", entry.stored},
             {"size", entry.size}});
}

void logSharedOf(std::string_view client, std::string_view account, const EntryFacts& entry,
                 bool shared) {
  // Sharing and unsharing log the same event name; the last field alone tells them apart. The size
  // is left out here.
  base::log(base::LogLevel::info, "shared",
            {{"account", account},
             {"client", client},
             {"category", entry.category},
             {"title", entry.title},
             {"stored", entry.stored},
             {"shared", shared ? "yes" : "no"}});
}

}  // namespace app
