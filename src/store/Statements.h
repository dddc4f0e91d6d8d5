// The statements the net disk runs against its store, in portable SQL with `?` placeholders.
#pragma once

namespace store::sql {

// The catalogue list of one category: the shared entries, or one owner's. Parameters: the
// category, then true (shared) or the owner's name; newest first.
inline constexpr const char* kSharedList =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner "
    "FROM tbFile WHERE FType = ? AND FIsShare = ? ORDER BY FDate DESC";
inline constexpr const char* kOwnList =
    "SELECT FID, FTitleName, FResName, FPlayURL, FSize, FDate, FType, FIsShare, FOwner "
    "FROM tbFile WHERE FType = ? AND FOwner = ? ORDER BY FDate DESC";

// The accounts with a name (sign-in lookup, name taken?). Parameter: the name.
inline constexpr const char* kAccountsByName = "SELECT FUser, FPSW FROM tbUser WHERE FUser = ?";
// A new account. Parameters: the name and the stored password form.
inline constexpr const char* kAddAccount = "INSERT INTO tbUser (FUser, FPSW) VALUES (?, ?)";
// Replaces an older stored password form. Parameters: the new form, the name, the old form.
inline constexpr const char* kUpgradePassword =
    "UPDATE tbUser SET FPSW = ? WHERE FUser = ? AND FPSW = ?";

}  // namespace store::sql
