// Times the multistatus writer on a PROPFIND answer of many resources: every resource with the
// live properties a file has (a Chinese name, its size, dates, entity tag, type, locks) and one
// property not found. Prints the best of five runs; runs a few seconds at most.
//
//   nd-dav-multistatus [RESPONSES]      100000 by default
#include "dav/Multistatus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string writeAnswer(int responses) {
  const dav::XmlName missing[] = {{"urn:example", "colour"}};
  const dav::PropertyStatus notFound[] = {{missing[0], 404}};
  dav::MultistatusWriter writer("/dav");
  dav::DavPath path{{"我的文件", "文档", ""}, false};
  for (int i = 0; i < responses; ++i) {
    path.segments[2] = "报告 " + std::to_string(i) + " (终稿).docx";
    writer.beginResponse(path);
    writer.beginPropstat();
    writer.textProperty(dav::davName("displayname"), path.segments[2]);
    writer.textProperty(dav::davName("getcontentlength"), std::to_string(1000 + i));
    writer.textProperty(dav::davName("getlastmodified"), "Sat, 02 Jan 2027 06:39:54 GMT");
    writer.textProperty(dav::davName("creationdate"), "2027-01-02T06:39:54Z");
    std::string etag(1, '"');
    etag += std::to_string(i);
    etag += "-3e8\"";
    writer.textProperty(dav::davName("getetag"), etag);
    writer.textProperty(dav::davName("getcontenttype"), "application/octet-stream");
    writer.textProperty({std::string(dav::kNetdiskNamespace), "shared"}, "1");
    writer.resourceType(false);
    writer.supportedLock();
    writer.lockDiscovery({});
    writer.endPropstat(200);
    writer.propertyStatuses(notFound);
    writer.endResponse();
  }
  return writer.finish();
}

}  // namespace

int main(int argc, char** argv) {
  const int responses = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (responses <= 0 || responses > 10000000) {
    std::fprintf(stderr, "usage: nd-dav-multistatus [RESPONSES from 1 to 10000000]\n");
    return 2;
  }
  double best = 1e9;
  std::size_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::string body = writeAnswer(responses);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    bytes = body.size();
  }
  std::printf("%d responses, %.1f MB: %.1f ms (%.0f responses/s), best of 5\n", responses,
              static_cast<double>(bytes) / 1e6, best, responses / (best / 1000));
  return 0;
}
