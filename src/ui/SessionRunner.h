// A live session behind the web endpoints: runs its requests one at a time on its own strand,
// in the order the page numbered them, and keeps the last answer for a repeated request.
//
// A request of nothing but light timer ticks (Timer::light) runs at once on the thread that
// posts it when nothing else of the session is running: the clock of every open page ticks each
// second, and such a tick costs less than its two hand-overs. The sequence order holds all the
// same, an early tick being held back like any other request.
#pragma once

#include "Event.h"
#include "FileUpload.h"
#include "Session.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class SessionRunner : public std::enable_shared_from_this<SessionRunner> {
 public:
  // What a request gets: the JSON answer, or a refusal with its HTTP status.
  struct Reply {
    int status = 200;
    std::string body;  // JSON text
  };
  using ReplyHandler = std::function<void(Reply)>;
  // Runs when the session has ended by itself (terminate): the registry forgets it.
  using EndedHandler = std::function<void(const std::string& id)>;

  SessionRunner(const Application& app, std::string id, std::string browserKey,
                boost::asio::any_io_executor workers);
  ~SessionRunner();

  const std::string& id() const { return id_; }
  const std::string& browserKey() const { return browserKey_; }
  // Where uploads of this session go; fixed for its life, so any thread may read it.
  std::filesystem::path cachePath() const;
  // Who the session is signed in as; any thread may ask.
  std::string identity() const { return identity_->get(); }

  // Time of the last request, for the idle time-out.
  std::chrono::steady_clock::time_point lastActivity() const;
  void touch();
  bool ended() const { return ended_; }

  // Starts the session: `done` gets the application page, or the exception page when the
  // session cannot start (then the runner has ended).
  void start(std::function<void(bool started, std::string page)> done);
  // Runs one request of events, on the strand or, when light and idle, before returning.
  void post(std::uint64_t seq, std::vector<Event> events, ReplyHandler done);
  // Registers an uploaded file for a file upload control and answers its token.
  void addUpload(std::uint32_t uploaderId, UploadedFile file, ReplyHandler done);
  // Ends the session: frees its forms and cache folder on its strand. Waiting requests get
  // the invalid-session page.
  void end();

  void onEnded(EndedHandler handler) { onEnded_ = std::move(handler); }

  // Requests held back because an earlier one has not arrived yet, at most.
  static constexpr std::size_t kMaxParked = 16;

 private:
  struct Parked {
    std::vector<Event> events;
    ReplyHandler done;
  };
  // Runs `task` on the strand, holding the session.
  template <class Task>
  void schedule(Task task);
  bool runHere(std::uint64_t seq, std::vector<Event>& events, ReplyHandler& done);
  void accept(std::uint64_t seq, std::vector<Event> events, ReplyHandler done);
  void run(std::uint64_t seq, const std::vector<Event>& events, const ReplyHandler& done);
  void release();
  std::string invalidSessionReply() const;

  const Application& app_;
  std::string id_;
  std::string browserKey_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  std::unique_ptr<Session> session_;
  std::string cacheName_;
  std::shared_ptr<Identity> identity_;
  std::atomic<std::int64_t> lastActivity_;
  std::atomic<bool> ended_ = false;
  EndedHandler onEnded_;

  // Held while anything of the session runs: a task on the strand or a light request on the
  // thread that posted it.
  std::mutex running_;

  // Touched only while holding running_.
  std::uint64_t lastSeq_ = 0;
  // The answer to lastSeq_, kept whole: a repeated request gets it again. Its size has a bound,
  // as every answer's: a request carries at most kMaxEventsPerRequest events, and its grids
  // send at most Grid::kMaxRowsPerAnswer rows.
  std::optional<std::string> lastAnswer_;
  std::map<std::uint64_t, Parked> parked_;
};

}  // namespace ui
