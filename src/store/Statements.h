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

}  // namespace store::sql
