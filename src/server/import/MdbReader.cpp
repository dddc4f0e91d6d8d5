/*
 * Runs mdb-export on one table of an Access file and turns its CSV output into column names and
 * rows. readMdbTable first checks the path and the leading bytes, then starts the program,
 * collects its output and error text through two pipes, and parses the output only after a normal
 * exit with status 0. Pipe and Child own the descriptors and the process, so an exception on the
 * way releases both. The parser works on the whole output in memory and needs no process.
 */
#include "server/import/MdbReader.h"
#include "base/Ascii.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace server {

namespace {

// Given for both -D and -T, so columns with and without a time part come out in the same form.
constexpr const char* kDateForm = "%Y-%m-%d %H:%M:%S";

// Both ends of a pipe, closed when done with.
struct Pipe {
  // -1 marks an end that is not open; the destructor skips it.
  std::array<int, 2> ends{-1, -1};
  Pipe() {
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
      throw MdbReadError(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  ~Pipe() {
    for (int end : ends)
      if (end >= 0) ::close(end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeEnd(int which) {
    ::close(ends[which]);
    // Without this the destructor would close the same number again, which by then may belong to
    // another descriptor.
    ends[which] = -1;
  }
};

// A started mdb-export, waited for once. One that goes unwaited (an error while its output was
// read) is killed and waited for, so that it leaves no zombie behind.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    // Nothing to do when no process was started or wait() has already collected it.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    wait();
  }
  int wait() {
    int status = 0;
    // A signal can interrupt waitpid before the child has ended, so that case is tried again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tells the destructor that the process is collected; its number may be reused, and killing it
    // then could hit a stranger.
    pid = -1;
    return status;
  }
};

struct Finished {
  int status = 0;
  std::string out;
  std::string err;
};

// Reads both pipes to their ends at once, so that neither fills up while the other is read.
void drain(Pipe& out, Pipe& err, Finished& finished) {
  std::array<pollfd, 2> fds{{{out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}}};
  std::array<std::string*, 2> into{&finished.out, &finished.err};
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw MdbReadError(std::string("cannot read from mdb-export: ") + std::strerror(errno));
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Only a pipe that poll reported is read, since reading a quiet one would block while the
      // other fills.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished pipe drops out while the other goes on;
        // the loop ends when both are -1. The descriptor itself stays open here, as Pipe closes
        // it.
        fds[i].fd = -1;
      }
    }
  }
}

Finished runMdbExport(const std::vector<std::string>& args) {
  // Declared before the child, so on an exception the child is killed and waited for first and the
  // pipes are closed after it.
  Pipe out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec, but the copies made by dup2 are not: the program keeps just
  // its standard output and error, and no stray write end.
  posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.ends[1], STDERR_FILENO);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // The argument array must end with a null pointer; the strings stay owned by args, which
  // outlives the call.
  argv.push_back(nullptr);
  Child child;
  const int spawned =
      ::posix_spawnp(&child.pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (spawned == ENOENT)
    throw MdbReadError(
        "mdb-export was not found: install Debian's package mdbtools (apt-get install mdbtools)");
  if (spawned != 0)
    throw MdbReadError(std::string("cannot start mdb-export: ") + std::strerror(spawned));
  // The parent must give up its write ends before draining: a pipe reports its end only once no
  // write end is open, so drain would otherwise wait forever.
  out.closeEnd(1);
  err.closeEnd(1);
  Finished finished;
  drain(out, err, finished);
  finished.status = child.wait();
  return finished;
}

// Why `mdb` is no Access database, by its first bytes, or nothing when it may be one: an empty
// file, an SQLite file ("SQLite format 3\0") and any file without the Jet or ACE engine's name at
// offset 4 are named as what they are, not with the words mdbtools finds for them.
std::optional<std::string> notAnAccessDatabase(const std::filesystem::path& mdb) {
  std::ifstream in(mdb, std::ios::binary);
  // Twenty bytes cover the 16 of the SQLite header and the 15-letter engine name at offset 4,
  // which ends at byte 19.
  std::array<char, 20> head{};
  in.read(head.data(), head.size());
  // A shorter file fails the read, but gcount still tells how many bytes arrived, so only those
  // are compared.
  const std::string_view read(head.data(), static_cast<std::size_t>(in.gcount()));
  if (read.empty() && in.eof()) return mdb.string() + " is empty";
  // The length is given because the header's 16th byte is a NUL, at which a plain literal would
  // stop.
  if (read.starts_with(std::string_view("SQLite format 3\0", 16)))
    return mdb.string() + " is not an Access database (it is an SQLite file)";
  const std::string_view engine = read.size() > 4 ? read.substr(4) : std::string_view();
  if (engine.starts_with("Standard Jet DB") || engine.starts_with("Standard ACE DB"))
    return std::nullopt;
  return mdb.string() + " is not an Access database";
}

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "it is not a database that mdbtools can read" : line;
}

}  // namespace

std::optional<std::size_t> MdbTable::column(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (base::equalsIgnoringCase(columns[i], name)) return i;
  return std::nullopt;
}

MdbTable readMdbTable(const std::filesystem::path& mdb, const std::string& table) {
  if (!std::filesystem::is_regular_file(mdb))
    throw MdbReadError("no database file at " + mdb.string());
  if (auto problem = notAnAccessDatabase(mdb)) throw MdbReadError(*problem);
  // The "--" ends the options, so a path or table name that begins with a dash is not taken for
  // one.
  Finished finished = runMdbExport(
      {"mdb-export", "-D", kDateForm, "-T", kDateForm, "-b", "strip", "--", mdb.string(), table});
  // A program ended by a signal counts as failed too, so output cut short that way is never
  // parsed.
  if (!WIFEXITED(finished.status) || WEXITSTATUS(finished.status) != 0)
    throw MdbReadError("mdb-export cannot read the table " + table + " of " + mdb.string() + ": " +
                       firstLine(finished.err));
  return parseMdbExport(finished.out);
}

// One pass over the text with two states, inside and outside quotes. For example, the line a,"b
// ""c"", d" becomes the two fields a and b "c", d.
MdbTable parseMdbExport(const std::string& csv) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool any = false;  // the current record has begun
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    // Inside quotes commas and line feeds are plain text, so one row may span several lines.
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        // Skips the second quote of the pair, which would otherwise be seen as the closing one.
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      // A moved-from string has no promised content, so it is cleared before the next field is
      // built.
      field.clear();
    } else if (c == '\n') {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      any = false;
    } else {
      field += c;
    }
  }
  if (quoted) throw MdbReadError("mdb-export's output ends inside quoted text");
  // Keeps a last row without a line feed; after a final line feed any is false and no empty row is
  // added.
  if (any) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  if (records.empty()) throw MdbReadError("mdb-export wrote no column names");
  MdbTable table{std::move(records.front()), {}};
  for (std::size_t r = 1; r < records.size(); ++r) {
    // An empty line parses as one empty field, so it passes as a row of a one-column table and is
    // refused for wider ones.
    if (records[r].size() != table.columns.size())
      throw MdbReadError("mdb-export wrote a row of " + std::to_string(records[r].size()) +
                         " fields for " + std::to_string(table.columns.size()) + " columns");
    table.rows.push_back(std::move(records[r]));
  }
  return table;
}

}  // namespace server
