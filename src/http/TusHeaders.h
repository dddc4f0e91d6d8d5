// The request and response headers of resumable uploads (tus 1.0.0: core, creation, termination,
// expiration and checksum), read and written as pure functions of their text.
//
// A header that does not read well gives a TusError: the status to answer (400, or 412 for the
// protocol's version) and a sentence that names the header and what is wrong with it, never the
// client's text itself. Numbers are bytes and offsets of a file, so they are held to what off_t
// holds: 0 to 2^63 - 1.
#pragma once

#include "Message.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace http {

inline constexpr char kTusVersion[] = "1.0.0";

inline constexpr char kTusResumableHeader[] = "Tus-Resumable";
inline constexpr char kTusVersionHeader[] = "Tus-Version";
inline constexpr char kTusExtensionHeader[] = "Tus-Extension";
inline constexpr char kTusMaxSizeHeader[] = "Tus-Max-Size";
inline constexpr char kTusChecksumAlgorithmHeader[] = "Tus-Checksum-Algorithm";
inline constexpr char kUploadOffsetHeader[] = "Upload-Offset";
inline constexpr char kUploadLengthHeader[] = "Upload-Length";
inline constexpr char kUploadDeferLengthHeader[] = "Upload-Defer-Length";
inline constexpr char kUploadMetadataHeader[] = "Upload-Metadata";
inline constexpr char kUploadChecksumHeader[] = "Upload-Checksum";
inline constexpr char kUploadExpiresHeader[] = "Upload-Expires";

// The most bytes an Upload-Metadata header may hold, as sent (encoded).
inline constexpr std::size_t kTusMetadataCap = 4096;

struct TusError {
  bhttp::status status = bhttp::status::bad_request;
  std::string message;

  bool operator==(const TusError&) const = default;
};

// A header's value, or why it was refused: exactly one of the two is there.
template <class T>
struct TusParsed {
  std::optional<T> value;
  TusError error;

  // Implicit, so that a parser returns either as it is.
  TusParsed(T v) : value(std::move(v)) {}
  TusParsed(TusError e) : error(std::move(e)) {}
  bool ok() const { return value.has_value(); }
};

// Nothing when `value` (empty when the header is missing) is "1.0.0"; else a 412 error, whose
// answer must carry Tus-Version (setTusVersion()).
std::optional<TusError> checkTusResumable(std::string_view value);

// Upload-Offset: one or more decimal digits (leading zeros allowed) and nothing else, of a
// number no larger than 2^63 - 1.
TusParsed<std::uint64_t> parseUploadOffset(std::string_view value);
// Upload-Length: as Upload-Offset.
TusParsed<std::uint64_t> parseUploadLength(std::string_view value);

// The length a creation request declares from its Upload-Length and Upload-Defer-Length
// headers (nullopt: the header is missing): exactly one must be there, and Upload-Defer-Length
// only as "1". A deferred length reads as a parsed nullopt.
TusParsed<std::optional<std::uint64_t>> parseDeclaredLength(
    std::optional<std::string_view> uploadLength, std::optional<std::string_view> deferLength);

// Upload-Metadata's pairs by key. The header is a comma-separated list of `key value` pairs,
// each with optional spaces or tabs around it; a key is one or more printable ASCII characters
// other than the comma, a value is strict base64 (padded, canonical) and may be left out with
// its space, which reads as an empty value. Keys are unique. An empty header holds no pairs;
// one of more than `cap` bytes is refused.
using TusMetadata = std::map<std::string, std::string, std::less<>>;
TusParsed<TusMetadata> parseUploadMetadata(std::string_view value,
                                           std::size_t cap = kTusMetadataCap);

// Upload-Checksum: "sha1 " and the 20-byte digest in strict base64. Any other algorithm is
// refused with 400, as the protocol asks.
struct TusChecksum {
  std::array<std::uint8_t, 20> sha1{};

  bool operator==(const TusChecksum&) const = default;
};
TusParsed<TusChecksum> parseUploadChecksum(std::string_view value);

// What the server offers, for the answer to OPTIONS.
struct TusOffer {
  std::optional<std::uint64_t> maxSize;  // Tus-Max-Size; none: not sent
  bool checksum = false;                 // the checksum extension, with SHA-1
};

// "creation,creation-with-upload,termination,expiration" and, with `checksum`, ",checksum".
std::string tusExtensions(bool checksum);

// Tus-Resumable: 1.0.0, which every answer but OPTIONS' carries.
void setTusResumable(Fields& fields);
// Tus-Version: 1.0.0, which answers to OPTIONS and the 412 of checkTusResumable() carry.
void setTusVersion(Fields& fields);
// Everything an answer to OPTIONS tells: Tus-Version, Tus-Extension, Tus-Max-Size and
// Tus-Checksum-Algorithm as `offer` says; Tus-Resumable is not set.
void setTusDiscovery(Fields& fields, const TusOffer& offer);
// Upload-Expires: `expires` as an HTTP date (to the second, rounded down).
void setUploadExpires(Fields& fields, std::chrono::system_clock::time_point expires);

}  // namespace http
