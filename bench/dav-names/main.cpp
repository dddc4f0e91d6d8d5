// Times the naming of one WebDAV folder of 100,000 entries (dav::FolderNames): building the
// names once for a listing, and finding an entry by its name. One title in ten is shared by
// ten entries and one in ten differs from another only in letter case, so the numbering runs.
// Prints the best of five runs; runs a few seconds at most.
//
//   nd-dav-names
#include "dav/TreeNames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<catalogue::Entry> folder(int count) {
  std::vector<catalogue::Entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    catalogue::Entry e;
    e.id = count - i;  // newest first, as the lists give them
    const int n = i % 10 == 0 ? i / 100 : i;
    e.title = (i % 10 == 1 ? "报告 Report " : "报告 report ") + std::to_string(n) + ".pdf";
    e.storedName = "x.pdf";
    e.category = "doc";
    entries.push_back(std::move(e));
  }
  return entries;
}

template <typename Call>
double bestMilliseconds(Call call) {
  double best = 1e18;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  constexpr int kCount = 100'000;
  const std::vector<catalogue::Entry> entries = folder(kCount);
  std::size_t numbered = 0;
  const double build = bestMilliseconds([&] {
    dav::FolderNames names(entries);
    numbered = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
      numbered += names.nameOf(i) != entries[i].title;
  });
  const dav::FolderNames names(entries);
  std::size_t found = 0;
  const double find = bestMilliseconds([&] {
    found = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) found += names.find(names.nameOf(i)) == i;
  });
  std::printf("%d entries, %zu numbered: names built in %.1f ms; %zu found by name in %.1f ms\n",
              kCount, numbered, build, found, find);
  return found == entries.size() ? 0 : 1;
}
