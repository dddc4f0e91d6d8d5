// Times what a WebDAV request's sign-in costs: a hit in the credential cache against the argon2id
// verification (store::CheckPassword) it saves, and the parse of the Authorization header. Prints
// the best of five runs of each; runs a few seconds at most.
//
//   nd-dav-credentials
#include "dav/BasicAuth.h"
#include "dav/CredentialCache.h"
#include "store/Password.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// The best of five runs of `rounds` calls of `call`, in nanoseconds a call.
template <typename Call>
double bestNanoseconds(int rounds, Call call) {
  double best = 1e18;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) call();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / rounds);
  }
  return best;
}

}  // namespace

int main() {
  const std::string password = "correct horse battery staple";
  const std::string stored = store::HashPassword(password);
  dav::CredentialCache cache(1024, std::chrono::minutes(5));
  for (int i = 0; i < 1000; ++i) {
    cache.remember("user" + std::to_string(i), password, "user" + std::to_string(i), stored);
  }
  cache.remember("张三", password, "张三", stored);

  int misses = 0;
  const double hit = bestNanoseconds(100000, [&] {
    if (!cache.find("张三", password, stored)) ++misses;
  });
  const double parse = bestNanoseconds(100000, [&] {
    if (!std::holds_alternative<dav::BasicCredentials>(dav::parseBasicAuthorization(
            "Basic 5byg5LiJOmNvcnJlY3QgaG9yc2UgYmF0dGVyeSBzdGFwbGU="))) {
      ++misses;
    }
  });
  const double check = bestNanoseconds(4, [&] {
    if (!store::CheckPassword(password, stored)) ++misses;
  });
  if (misses != 0) {
    std::fprintf(stderr, "a call that must succeed failed %d times\n", misses);
    return 1;
  }
  std::printf("cache hit (1001 entries): %.0f ns\n", hit);
  std::printf("Authorization parse:      %.0f ns\n", parse);
  std::printf("CheckPassword (argon2id): %.1f ms (%.0f times a hit)\n", check / 1e6, check / hit);
  return 0;
}
