// nd-load: the load generator of bench/run. The same code drives the net disk and nginx, so the
// two figures of a ratio differ only in the server.
//
//   nd-load loop      --port P --conns C --seconds S [--path /file]   closed-loop round trips
//   nd-load pages     --port P --pages N --seconds S --server-pid PID pages ticking once a second
//   nd-load sessions  --port P --count N --server-pid PID              memory per idle page
//   nd-load catalogue --port P --pages K --button NAME --server-pid PID
//   nd-load upload    --port P --file F [--path /up/x | --user U --password W [--count N]]
//   nd-load resumable --port P --file F --user U --password W [--name N]
//                                                                      one upload through upload/,
//                                                                      resumed after each cut
//   nd-load guess     --port P --guessers G --seconds S --user U --password W
//                                                                      a click while others guess
//   nd-load storm     --port P --accounts N --seconds S --prefix U --password W [--addresses A]
//                                                                      N sign-ins spread over S s
//   nd-load flood     --port P --count N --server-pid PID              plain page loads, no events
//   nd-load rows      --port P --pages N --rows R --server-pid PID [--settle S]
//                                                                      every page asks for R rows
#include "Client.h"
#include "Page.h"
#include "Stats.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <tuple>
#include <utility>

namespace {

using namespace load;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Options {
  std::string mode;
  std::map<std::string, std::string> values;

  std::string text(const std::string& name, const std::string& fallback = {}) const {
    auto it = values.find(name);
    if (it != values.end()) return it->second;
    if (fallback.empty()) throw std::runtime_error("missing --" + name);
    return fallback;
  }
  long number(const std::string& name, long fallback = -1) const {
    auto it = values.find(name);
    if (it != values.end()) return std::stol(it->second);
    if (fallback < 0) throw std::runtime_error("missing --" + name);
    return fallback;
  }
  std::uint16_t port() const { return static_cast<std::uint16_t>(number("port")); }
};

Options parse(int argc, char** argv) {
  if (argc < 2) throw std::runtime_error("usage: nd-load MODE --name value ...");
  Options options{argv[1], {}};
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (!name.starts_with("--")) throw std::runtime_error("expected an option, got " + name);
    options.values[name.substr(2)] = argv[i + 1];
  }
  return options;
}

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKb(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  throw std::runtime_error("cannot read the memory of process " + std::to_string(pid));
}

// Runs `work(i)` as one coroutine per unit over `threads` I/O threads, until all are done.
void runAll(unsigned units, unsigned threads,
            const std::function<net::awaitable<void>(unsigned, net::any_io_executor)>& work) {
  std::vector<std::unique_ptr<net::io_context>> contexts;
  for (unsigned t = 0; t < threads; ++t) contexts.push_back(std::make_unique<net::io_context>(1));
  std::atomic<int> failures = 0;
  for (unsigned i = 0; i < units; ++i) {
    auto& context = *contexts[i % threads];
    net::co_spawn(context, work(i, context.get_executor()), [&failures](std::exception_ptr e) {
      if (!e) return;
      if (failures++ == 0) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& error) {
          std::cerr << "nd-load: " << error.what() << '\n';
        }
      }
    });
  }
  std::vector<std::thread> running;
  for (auto& context : contexts) running.emplace_back([&context] { context->run(); });
  for (auto& thread : running) thread.join();
  if (failures > 0) throw std::runtime_error(std::to_string(failures) + " of the units failed");
}

// Every unit prepares (connects, opens its page), then all measure over the same window.
struct Window {
  explicit Window(unsigned units, double seconds) : units(units), seconds(seconds) {}

  // Held by a unit from its first step: one that fails before it waits for the start still
  // counts as ready, or the others would wait for it for ever.
  struct Entry {
    explicit Entry(Window& window) : window(window) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
      if (!waited) window.arrive();
    }
    net::awaitable<void> waitForStart() {
      waited = true;
      co_await window.waitForStart();
    }
    Window& window;
    bool waited = false;
  };

  void arrive() {
    if (++ready == units) {
      start = Clock::now();
      end = start +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      started = true;
    }
  }
  net::awaitable<void> waitForStart() {
    arrive();
    // Thousands of waiting units poll less often, so as not to slow those still preparing.
    const auto poll = std::chrono::milliseconds(units > 1000 ? 20 : 1);
    net::steady_timer timer(co_await net::this_coro::executor);
    while (!started) {
      timer.expires_after(poll);
      co_await timer.async_wait(net::use_awaitable);
    }
  }
  void keep(std::vector<double>& times) {
    std::lock_guard lock(mutex);
    all.insert(all.end(), times.begin(), times.end());
  }

  const unsigned units;
  const double seconds;
  std::atomic<unsigned> ready = 0;
  std::atomic<bool> started = false;
  Clock::time_point start, end;
  std::mutex mutex;
  std::vector<double> all;
};

void loop(const Options& o) {
  const auto conns = static_cast<unsigned>(o.number("conns"));
  const auto threads = static_cast<unsigned>(o.number("threads", 2));
  const std::string path = o.values.count("path") ? o.text("path") : std::string();
  Window window(conns, static_cast<double>(o.number("seconds")));
  runAll(conns, threads, [&](unsigned, net::any_io_executor ex) -> net::awaitable<void> {
    Window::Entry entry(window);
    Client client(ex);
    co_await client.connect("127.0.0.1", o.port());
    Page page(client);
    if (path.empty()) co_await page.open();
    co_await entry.waitForStart();
    std::vector<double> times;
    while (Clock::now() < window.end) {
      auto sent = Clock::now();
      if (path.empty()) {
        co_await page.post(page.tick());
      } else {
        Reply reply = co_await client.request(bhttp::verb::get, path, {}, {});
        if (reply.status != 200)
          throw std::runtime_error("GET answered " + std::to_string(reply.status));
      }
      times.push_back(millisSince(sent));
    }
    window.keep(times);
  });
  Summary s = summarise(window.all);
  std::cout << "rps=" << static_cast<double>(s.count) / window.seconds << " p50_ms=" << s.p50Ms
            << " p99_ms=" << s.p99Ms << '\n';
}

// Takes the server's memory once, shortly before the window ends, while every page is open.
std::jthread residentNearEnd(long pid, Window& window, long& kb) {
  return std::jthread([pid, &window, &kb](std::stop_token stop) {
    while (!window.started) {
      if (stop.stop_requested()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_until(window.end - std::chrono::milliseconds(200));
    kb = residentKb(pid);
  });
}

void pages(const Options& o) {
  const auto count = static_cast<unsigned>(o.number("pages"));
  const auto threads = static_cast<unsigned>(o.number("threads", 2));
  const long pid = o.number("server-pid");
  const long before = residentKb(pid);
  Window window(count, static_cast<double>(o.number("seconds")));
  long during = 0;
  std::jthread watcher = residentNearEnd(pid, window, during);
  runAll(count, threads, [&](unsigned i, net::any_io_executor ex) -> net::awaitable<void> {
    Window::Entry entry(window);
    Client client(ex);
    co_await client.connect("127.0.0.1", o.port());
    Page page(client);
    co_await page.open();
    // The runtime's first request comes with the page, and builds its session: the window
    // measures the ticks of pages that are open.
    co_await page.post(page.firstEvents());
    co_await entry.waitForStart();
    net::steady_timer timer(ex);
    // Spread the first ticks over the first second, as pages opened at different moments are.
    timer.expires_after(std::chrono::microseconds(1000000LL * i / count));
    co_await timer.async_wait(net::use_awaitable);
    std::vector<double> times;
    while (Clock::now() < window.end) {
      auto sent = Clock::now();
      co_await page.post(page.tick());
      times.push_back(millisSince(sent));
      timer.expires_after(std::chrono::seconds(1));
      co_await timer.async_wait(net::use_awaitable);
    }
    window.keep(times);
  });
  watcher.join();
  Summary s = summarise(window.all);
  std::cout << "ticks=" << s.count << " p50_ms=" << s.p50Ms << " p99_ms=" << s.p99Ms
            << " max_ms=" << s.maxMs << " rss_before_kb=" << before << " rss_kb=" << during
            << " kb_per_page=" << static_cast<double>(during - before) / count << '\n';
}

// Opens `count` pages and sends each the first request its runtime sends, then leaves them idle,
// as a browser leaves a page nobody uses; takes the server's memory before and after.
void sessions(const Options& o) {
  const auto count = static_cast<unsigned>(o.number("count"));
  const long pid = o.number("server-pid");
  const unsigned conns = 16;
  const long before = residentKb(pid);
  runAll(conns, 2, [&](unsigned i, net::any_io_executor ex) -> net::awaitable<void> {
    Client client(ex);
    co_await client.connect("127.0.0.1", o.port());
    for (unsigned n = i; n < count; n += conns) {
      Page page(client);
      co_await page.open();
      co_await page.post(page.firstEvents());
    }
  });
  const long after = residentKb(pid);
  std::cout << "sessions=" << count << " rss_before_kb=" << before << " rss_after_kb=" << after
            << " kb_per_session=" << static_cast<double>(after - before) / count << '\n';
}

// The grid's row count in an answer, and whether more rows follow it uncounted; -1 when the
// answer sets no count.
std::pair<std::int64_t, bool> gridTotal(const Json& answer, std::uint32_t grid) {
  for (const Json& op : answer["ops"]) {
    if (op.value("op", "") == "set" && op.value("id", 0U) == grid && op["p"].contains("total")) {
      return {op["p"]["total"].get<std::int64_t>(), op["p"].value("more", false)};
    }
  }
  return {-1, false};
}

// Opens a category on each page and times the answer that shows its first rows; then, on each
// page in turn, as the page's grid does when the count is not final, asks for the rows after
// those counted and times that too. The memory is taken once every list is fully counted.
void catalogue(const Options& o) {
  const auto count = static_cast<unsigned>(o.number("pages"));
  const long pid = o.number("server-pid");
  const std::string button = o.text("button");
  net::io_context context(1);  // outlives the clients' sockets
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::unique_ptr<Page>> opened;
  for (unsigned i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<Client>(context.get_executor()));
    opened.push_back(std::make_unique<Page>(*clients.back()));
  }
  std::vector<double> times, countTimes;
  long before = 0;
  std::int64_t rows = 0;
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        for (auto& page : opened) {
          co_await page->client().connect("127.0.0.1", o.port());
          co_await page->open();
          co_await page->post(oneEvent("activate", page->id("frmMain")));
        }
        before = residentKb(pid);
        // Every page opens before any counts, so that each open follows the same requests
        // whatever the list's length: a count just before reads the whole index and leaves
        // the caches cold for the open after it.
        std::vector<std::pair<std::int64_t, bool>> shown;
        for (auto& page : opened) {
          auto sent = Clock::now();
          Json answer = co_await page->post(oneEvent("click", page->id(button)));
          times.push_back(millisSince(sent));
          if (answer.dump().size() > 4 * 1024 * 1024)
            throw std::runtime_error("the answer holds the list");
          shown.push_back(gridTotal(answer, page->id("grid")));
        }
        for (std::size_t i = 0; i < opened.size(); ++i) {
          const std::uint32_t grid = opened[i]->id("grid");
          auto [total, more] = shown[i];
          auto sent = Clock::now();
          if (more)
            std::tie(total, more) =
                gridTotal(co_await opened[i]->post(rowsEvent(grid, total, 100)), grid);
          countTimes.push_back(millisSince(sent));
          if (more || total < 0) throw std::runtime_error("the grid's count did not become final");
          rows = total;
        }
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  context.run();
  const long after = residentKb(pid);
  std::cout << "open_ms=" << summarise(times).p50Ms << " count_ms=" << summarise(countTimes).p50Ms
            << " rows=" << rows << " kb_per_session=" << static_cast<double>(after - before) / count
            << '\n';
}

// One page clicks a category button in a closed loop while `guessers` other pages try wrong
// passwords for one account as fast as they are answered; the click's round trips are timed.
// One sign-in with the right password first leaves the account's password hashed, as it is
// once its owner has signed in.
void guess(const Options& o) {
  const auto guessers = static_cast<unsigned>(o.number("guessers"));
  const std::string user = o.text("user");
  runAll(1, 1, [&](unsigned, net::any_io_executor ex) -> net::awaitable<void> {
    Client client(ex);
    co_await client.connect("127.0.0.1", o.port());
    Page page(client);
    co_await page.open();
    co_await page.post(oneEvent("activate", page.id("frmMain")));
    co_await page.signIn(user, o.text("password"));
  });
  Window window(guessers + 1, static_cast<double>(o.number("seconds")));
  std::atomic<long> guesses = 0;
  runAll(guessers + 1, 2, [&](unsigned i, net::any_io_executor ex) -> net::awaitable<void> {
    Window::Entry entry(window);
    Client client(ex);
    co_await client.connect("127.0.0.1", o.port());
    Page page(client);
    co_await page.open();
    co_await page.post(oneEvent("activate", page.id("frmMain")));
    if (i == 0) {
      co_await entry.waitForStart();
      std::vector<double> times;
      for (bool pic = true; Clock::now() < window.end; pic = !pic) {
        auto sent = Clock::now();
        co_await page.post(oneEvent("click", page.id(pic ? "btnFltPic" : "btnFltDoc")));
        times.push_back(millisSince(sent));
      }
      window.keep(times);
      co_return;
    }
    auto dialog = co_await page.openLogin();
    co_await entry.waitForStart();
    for (long n = 0; Clock::now() < window.end; ++n) {
      if (co_await page.tryPassword(dialog, user, "wrong-" + std::to_string(n))) {
        throw std::runtime_error("a wrong password signed in");
      }
      ++guesses;
    }
  });
  Summary s = summarise(window.all);
  std::cout << "clicks=" << s.count << " p50_ms=" << s.p50Ms << " p99_ms=" << s.p99Ms
            << " guesses=" << guesses << '\n';
}

// A morning's start: `accounts` pages, each signing in as an account of its own (PREFIX0 to
// PREFIX<N-1>, every one with `password`), their clicks on the login button spread evenly over
// `seconds`, while one more page clicks a category button in a closed loop until the last
// sign-in is answered. Times each sign-in from its click to its answer, signed in or refused as
// too frequent, and the clicks. With
// --addresses A the pages come from A client addresses (10.0.x.y, named in X-Forwarded-For to a
// server that trusts 127.0.0.1 as its proxy), page i from the (i mod A)th: an office whose staff
// reach the server through the sample's reverse proxy; without, all from the one loopback
// address, as staff behind one NAT reach a server that trusts no proxy.
void storm(const Options& o) {
  const long addresses = o.number("addresses", 0);
  const auto accounts = static_cast<unsigned>(o.number("accounts"));
  const auto seconds = static_cast<double>(o.number("seconds"));
  const std::string prefix = o.text("prefix");
  const std::string password = o.text("password");
  Window window(accounts + 1, seconds);
  std::atomic<unsigned> pending = accounts;
  std::atomic<unsigned> refused = 0;
  std::mutex mutex;
  std::vector<double> signIns;
  Clock::time_point lastAnswer;
  runAll(accounts + 1, 4, [&](unsigned i, net::any_io_executor ex) -> net::awaitable<void> {
    Window::Entry entry(window);
    Client client(ex);
    co_await client.connect("127.0.0.1", o.port());
    if (addresses > 0) {
      const long n = i % addresses;
      client.forwardFor("10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1));
    }
    Page page(client);
    co_await page.open();
    co_await page.post(page.firstEvents());
    if (i == 0) {
      co_await entry.waitForStart();
      std::vector<double> times;
      for (bool pic = true; pending > 0; pic = !pic) {
        auto sent = Clock::now();
        co_await page.post(oneEvent("click", page.id(pic ? "btnFltPic" : "btnFltDoc")));
        times.push_back(millisSince(sent));
      }
      window.keep(times);
      co_return;
    }
    auto dialog = co_await page.openLogin();
    co_await entry.waitForStart();
    net::steady_timer timer(ex);
    timer.expires_at(window.start +
                     std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(seconds * (i - 1) / accounts)));
    co_await timer.async_wait(net::use_awaitable);
    const std::string user = prefix + std::to_string(i - 1);
    auto sent = Clock::now();
    const bool signedIn = co_await page.tryPassword(dialog, user, password);
    --pending;
    // The right password that does not sign in was refused as too frequent: the hashes that may
    // wait were all taken.
    if (!signedIn) ++refused;
    std::lock_guard lock(mutex);
    signIns.push_back(millisSince(sent));
    lastAnswer = std::max(lastAnswer, Clock::now());
  });
  Summary s = summarise(signIns);
  Summary clicks = summarise(window.all);
  const double span = std::chrono::duration<double>(lastAnswer - window.start).count();
  std::cout << "signins=" << s.count - refused << " refused=" << refused
            << " signin_p50_ms=" << s.p50Ms << " signin_p99_ms=" << s.p99Ms
            << " signin_max_ms=" << s.maxMs
            << " per_second=" << static_cast<double>(s.count - refused) / span
            << " clicks=" << clicks.count << " click_p99_ms=" << clicks.p99Ms << '\n';
}

// Loads the page `count` times over a few connections and never posts an event, as crawlers and
// link previews do; counts the answers by status and takes the server's memory before and after.
void flood(const Options& o) {
  const auto count = static_cast<unsigned>(o.number("count"));
  const long pid = o.number("server-pid");
  const unsigned conns = 16;
  std::mutex mutex;
  std::map<unsigned, long> statuses;
  const long before = residentKb(pid);
  runAll(conns, 2, [&](unsigned i, net::any_io_executor ex) -> net::awaitable<void> {
    std::map<unsigned, long> mine;
    auto client = std::make_unique<Client>(ex);
    co_await client->connect("127.0.0.1", o.port());
    for (unsigned n = i; n < count; n += conns) {
      Reply reply = co_await client->request(bhttp::verb::get, "/", {}, {});
      ++mine[reply.status];
      if (reply.status != 200) {  // a refusal closes the connection
        client = std::make_unique<Client>(ex);
        co_await client->connect("127.0.0.1", o.port());
      }
    }
    std::lock_guard lock(mutex);
    for (auto [status, n] : mine) statuses[status] += n;
  });
  const long after = residentKb(pid);
  std::cout << "loads=" << count << " rss_before_kb=" << before << " rss_after_kb=" << after;
  for (auto [status, n] : statuses) std::cout << " status_" << status << '=' << n;
  std::cout << '\n';
}

long peakResidentKb(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  throw std::runtime_error("cannot read the peak memory of process " + std::to_string(pid));
}

// The rows of one grid in an answer: how many, and the first row after them.
std::pair<std::int64_t, std::int64_t> rowsOf(const Json& answer, std::uint32_t grid) {
  std::int64_t rows = 0, end = -1;
  for (const Json& op : answer.value("ops", Json::array())) {
    if (op.value("op", "") != "rows" || op.value("id", 0U) != grid) continue;
    rows += static_cast<std::int64_t>(op["cells"].size());
    end = std::max(end,
                   op["from"].get<std::int64_t>() + static_cast<std::int64_t>(op["cells"].size()));
  }
  return {rows, end};
}

// Anonymous visitors of a shared list, all at once: each opens its page and asks for the first
// `rows` rows in one request (500 a request's event, as the runtime's largest ask), then, as
// the runtime does for rows an answer left out, asks again from the first one it lacks until it
// holds them all. The server's peak memory over the burst, and its memory after the burst and
// again `settle` seconds later, with the sessions still open.
void rowsBurst(const Options& o) {
  const auto count = static_cast<unsigned>(o.number("pages"));
  const std::int64_t wanted = o.number("rows");
  const long pid = o.number("server-pid");
  const long settle = o.number("settle", 10);
  constexpr std::int64_t kPerEvent = 500;
  constexpr int kMaxRequests = 1000;  // per page: the client stops by itself
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::unique_ptr<Page>> opened;
  net::io_context context(1);
  for (unsigned i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<Client>(context.get_executor()));
    opened.push_back(std::make_unique<Page>(*clients.back()));
  }
  long before = 0;
  std::size_t largest = 0;
  std::int64_t requests = 0, shortest = wanted;
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        for (auto& page : opened) {
          co_await page->client().connect("127.0.0.1", o.port());
          co_await page->open();
          co_await page->post(page->firstEvents());
        }
        before = residentKb(pid);
        std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  context.run();
  context.restart();
  auto start = Clock::now();
  for (auto& page : opened) {
    net::co_spawn(
        context,
        [&, p = page.get()]() -> net::awaitable<void> {
          const std::uint32_t grid = p->id("grid");
          std::int64_t held = 0;
          for (int n = 0; held < wanted && n < kMaxRequests; ++n) {
            Json events = Json::array();
            for (std::int64_t from = held; from < wanted; from += kPerEvent)
              events.push_back(rowsEvent(grid, from, std::min(kPerEvent, wanted - from))[0]);
            Json answer = co_await p->post(std::move(events));
            largest = std::max(largest, answer.dump().size());
            ++requests;
            auto [rows, end] = rowsOf(answer, grid);
            if (rows == 0 || end <= held) break;
            held = end;
          }
          shortest = std::min(shortest, held);
        },
        [](std::exception_ptr e) {
          if (e) std::rethrow_exception(e);
        });
  }
  context.run();
  const double seconds = millisSince(start) / 1000;
  const long after = residentKb(pid);
  const long peak = peakResidentKb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(settle));
  const long settled = residentKb(pid);
  std::cout << "pages=" << count << " rows_each=" << shortest << " requests=" << requests
            << " largest_answer_bytes=" << largest << " seconds=" << seconds
            << " rss_before_kb=" << before << " rss_peak_kb=" << peak << " rss_after_kb=" << after
            << " rss_settled_kb=" << settled << '\n';
}

void upload(const Options& o) {
  const std::string file = o.text("file");
  double seconds = 0;
  net::io_context context(1);
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        Client client(context.get_executor());
        co_await client.connect("127.0.0.1", o.port());
        if (o.values.count("path")) {
          auto start = Clock::now();
          Reply reply = co_await client.putFile(o.text("path"), file, {}, {});
          if (reply.status >= 300)
            throw std::runtime_error("PUT answered " + std::to_string(reply.status));
          seconds = millisSince(start) / 1000;
          co_return;
        }
        Page page(client);
        co_await page.open();
        co_await page.post(oneEvent("activate", page.id("frmMain")));
        co_await page.signIn(o.text("user"), o.text("password"));
        const std::uint32_t uploader = page.id("upFile");
        const long count = o.number("count", 1);
        const std::string name = o.text("name", "upload.bin");
        auto start = Clock::now();
        const std::string target = "/upload?sid=" + page.sid() + "&id=" + std::to_string(uploader);
        for (long i = 0; i < count; ++i) {
          // Named apart: GCC 12 mishandles a conditional's temporary in a co_await's arguments.
          std::string each = name;
          if (count > 1) each = std::to_string(i) + "-" + name;
          Reply reply = co_await client.putFile(target, file, page.cookie(), each);
          if (reply.status != 200) throw std::runtime_error("the upload answered " + reply.body);
          std::string token = Json::parse(reply.body)["token"].get<std::string>();
          Json done = co_await page.post(uploadedEvent(uploader, token));
          if (done.dump().find("已成功上传") == std::string::npos) {
            throw std::runtime_error("no completion notice: " + done.dump());
          }
        }
        seconds = millisSince(start) / 1000;
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  context.run();
  std::cout << "seconds=" << seconds << '\n';
}

std::string base64(const std::string& text) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) group |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) group |= static_cast<unsigned char>(text[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < text.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

std::uint64_t uploadOffset(const Reply& reply) {
  return std::stoull(std::string(reply.fields["Upload-Offset"]));
}

// The most connections an upload is resumed over before it is given up on.
constexpr int kMostResumptions = 64;

// One file through the resumable uploads, as the page's dialog sends it: created, then its
// bytes from the server's offset in one piece; after a broken connection, a new one asks the
// offset (HEAD) and sends the rest from there. Prints the seconds from the creation to the
// completion notice and the pieces it took.
void resumable(const Options& o) {
  const std::string file = o.text("file");
  const std::uint64_t size = std::filesystem::file_size(file);
  double seconds = 0;
  int pieces = 0;
  net::io_context context(1);
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        Client client(context.get_executor());
        co_await client.connect("127.0.0.1", o.port());
        Page page(client);
        co_await page.open();
        co_await page.post(oneEvent("activate", page.id("frmMain")));
        co_await page.signIn(o.text("user"), o.text("password"));
        const std::uint32_t uploader = page.id("upFile");
        const std::string name = o.text("name", "resumable.bin");
        const Fields tus = {{"Tus-Resumable", "1.0.0"}};
        auto start = Clock::now();
        Fields creation = tus;
        creation.emplace_back("Upload-Length", std::to_string(size));
        creation.emplace_back("Upload-Metadata", "filename " + base64(name) + ",sid " +
                                                     base64(page.sid()) + ",id " +
                                                     base64(std::to_string(uploader)));
        Reply created =
            co_await client.request(bhttp::verb::post, "/upload/", {}, page.cookie(), creation);
        if (created.status != 201)
          throw std::runtime_error("the creation answered " + created.body);
        const std::string target = "/upload/" + std::string(created.fields["Location"]);
        std::uint64_t offset = 0;
        std::string token;
        for (int tries = 0; token.empty(); ++tries) {
          if (tries == kMostResumptions) throw std::runtime_error("the upload never completed");
          Fields piece = tus;
          piece.emplace_back("Cookie", page.cookie());
          piece.emplace_back("Upload-Offset", std::to_string(offset));
          piece.emplace_back("Content-Type", "application/offset+octet-stream");
          bool broken = false;
          try {
            ++pieces;
            Reply reply = co_await client.sendFile("PATCH", target, file, offset, piece);
            if (reply.status == 200) token = Json::parse(reply.body)["token"].get<std::string>();
            if (reply.status == 204 || reply.status == 409) offset = uploadOffset(reply);
            if (reply.status == 423) broken = true;  // the broken piece still holds it
            if (reply.status != 200 && reply.status != 204 && reply.status != 409 &&
                reply.status != 423) {
              throw std::runtime_error("a piece answered " + std::to_string(reply.status) + " " +
                                       reply.body);
            }
          } catch (const boost::system::system_error&) {
            broken = true;
          }
          if (!broken) continue;
          net::steady_timer pause(context, std::chrono::milliseconds(20));
          co_await pause.async_wait(net::use_awaitable);
          co_await client.reconnect();
          Reply held = co_await client.request(bhttp::verb::head, target, {}, page.cookie(), tus);
          if (held.status != 200) throw std::runtime_error("HEAD answered " + held.body);
          offset = uploadOffset(held);
        }
        Json done = co_await page.post(uploadedEvent(uploader, token));
        if (done.dump().find("已成功上传") == std::string::npos) {
          throw std::runtime_error("no completion notice: " + done.dump());
        }
        seconds = millisSince(start) / 1000;
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  context.run();
  std::cout << "seconds=" << seconds << " pieces=" << pieces << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse(argc, argv);
    const std::map<std::string, std::function<void(const Options&)>> modes = {
        {"loop", loop},           {"pages", pages},   {"sessions", sessions},
        {"catalogue", catalogue}, {"upload", upload}, {"guess", guess},
        {"storm", storm},         {"flood", flood},   {"rows", rowsBurst},
        {"resumable", resumable}};
    auto mode = modes.find(options.mode);
    if (mode == modes.end()) throw std::runtime_error("unknown mode " + options.mode);
    mode->second(options);
  } catch (const std::exception& e) {
    std::cerr << "nd-load: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
