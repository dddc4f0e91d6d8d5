// The XML bodies the WebDAV door answers with: 207 Multi-Status documents, the LOCK answer and
// error bodies with a precondition. Every name is written with its namespace declared, every
// text escaped as XmlText says, and every href as DavPath's appendHref writes it.
#pragma once

#include "DavPath.h"
#include "Lock.h"
#include "XmlName.h"

#include <span>
#include <string>
#include <string_view>

namespace dav {

// The content type of every body here.
inline constexpr std::string_view kXmlContentType = "application/xml; charset=utf-8";

struct PropertyStatus {
  XmlName name;
  unsigned status = 200;
};

// Writes one multistatus document into one growing buffer, in the order of the calls:
//
//   MultistatusWriter w("/dav");
//   w.beginResponse(path);                       // once per resource
//   w.beginPropstat();                           // then properties with values,
//   w.textProperty(davName("getetag"), etag);
//   w.endPropstat(200);
//   w.propertyStatuses(missing);                 // or names alone, grouped by status,
//   w.endResponse();                             // or status() alone for the whole resource
//   std::string body = w.finish();
//
// The calls must nest as shown; the writer does not check them. The root declares the prefixes
// D (DAV:) and N (the net disk's namespace); a property in the XML namespace takes its prefix
// xml, in any other namespace it declares its own prefix on its element, and in no namespace it
// is written without a prefix (no default namespace is ever declared).
class MultistatusWriter {
 public:
  explicit MultistatusWriter(std::string_view mountPrefix);

  // Makes room for `bytes` in all, so that a long answer grows without copies.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  // <D:response><D:href>...</D:href>
  void beginResponse(const DavPath& path);
  // <D:propstat><D:prop>
  void beginPropstat();
  // <name/>: a property without a value, or a name alone (propname, PROPPATCH, 404).
  void emptyProperty(const XmlName& name);
  // <name>text</name>
  void textProperty(const XmlName& name, std::string_view text);
  // <name xml:lang="lang">fragment</name>: a dead property as contentFragment kept it, written
  // back as it is (it is trusted to be well-formed); no xml:lang when `lang` is empty.
  void fragmentProperty(const XmlName& name, std::string_view fragment, std::string_view lang);
  // DAV:resourcetype, with DAV:collection inside for a collection.
  void resourceType(bool collection);
  // DAV:supportedlock: exclusive and shared write locks.
  void supportedLock();
  // DAV:lockdiscovery with an activelock for each lock.
  void lockDiscovery(std::span<const ActiveLock> locks);
  // </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
  void endPropstat(unsigned status);
  // A propstat of empty property elements for each status, in the order the statuses first
  // appear in `results`; each name stays in its group in the given order.
  void propertyStatuses(std::span<const PropertyStatus> results);
  // The resource's own status, in place of propstats: <D:status>, then <D:error> with the DAV:
  // precondition element when `precondition` is not empty.
  void status(unsigned status, std::string_view precondition = {});
  // </D:response>
  void endResponse();

  // Closes the document and hands over the body; the writer is empty afterwards.
  std::string finish();
  // The bytes written so far.
  std::size_t size() const { return out_.size(); }

 private:
  void open(const XmlName& name);
  void close(const XmlName& name);

  std::string out_;
  std::string mountPrefix_;
};

// The body of a successful LOCK: <D:prop><D:lockdiscovery> with the lock granted or refreshed.
std::string lockBody(const ActiveLock& lock, std::string_view mountPrefix);

// An error body: <D:error><D:precondition/></D:error>, the precondition a DAV: element
// ("propfind-finite-depth", "lock-token-submitted", "no-conflicting-lock", ...), holding an
// href for each of `hrefs` (the locked resources, for lock-token-submitted).
std::string errorBody(std::string_view precondition, std::span<const DavPath> hrefs = {},
                      std::string_view mountPrefix = {});

}  // namespace dav
