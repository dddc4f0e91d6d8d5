// The account and file events of the log, at info: who registered, signed in or out, failed to
// sign in, and what was uploaded, replaced, deleted or shared. Each line names the client
// address of the session whose event runs on this thread (or, for a door without sessions, the
// address it gives); none names a password or a session.
#pragma once

#include <string>
#include <string_view>

namespace app {

// A catalogue entry as its events name it.
struct EntryFacts {
  std::string category;  // FType
  std::string title;     // FTitleName
  std::string stored;    // FResName
  std::string size;      // FSize, bytes as decimal text
};

// `event` is one of registered, signed_in, signin_failed (naming the account tried), signed_out.
void logAccountEvent(std::string_view event, std::string_view account);
// `event` is one of uploaded, replaced, deleted.
void logEntryEvent(std::string_view event, std::string_view account, const EntryFacts& entry);
// The entry is now shared, or no longer.
void logShared(std::string_view account, const EntryFacts& entry, bool shared);

// The same events of a door without sessions (WebDAV), from the client at `client`.
void logAccountEventOf(std::string_view client, std::string_view event, std::string_view account);
void logEntryEventOf(std::string_view client, std::string_view event, std::string_view account,
                     const EntryFacts& entry);
void logSharedOf(std::string_view client, std::string_view account, const EntryFacts& entry,
                 bool shared);

}  // namespace app
