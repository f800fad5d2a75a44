#include "server/ScoreService.h"

#include "server/ScoreReply.h"
#include "server/ScoreRequest.h"
#include "server/ScoreStore.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/listener.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// How long a connection that has its answer may go on sending before it is closed, and
// how much of it is read: a client's last bytes (the game's zero byte) are read before
// the close, so that the close does not reset the connection under the answer.
constexpr std::uint32_t kMostLingerMs = 2000;
constexpr std::size_t kMostLingerBytes = 64 * 1024;
// After a stop, the longest the answers still being made are waited for.
constexpr std::uint32_t kStopGraceMs = 5000;
// When the system has no descriptor for a new connection, accepting pauses this long.
constexpr std::uint32_t kAcceptPauseMs = 100;
constexpr std::chrono::seconds kShortageSayEvery{10};
constexpr std::uint32_t kProcessPollMs = 250;

timeval Interval(std::uint32_t ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

void Say(const std::string& what) {
  std::fprintf(stderr, "quill_score_server: %s\n", what.c_str());
}

} // namespace

struct ScoreService::Impl {
  struct Connection {
    enum class Phase { Reading, Waiting, Writing, Lingering };
    Impl* owner = nullptr;
    std::uint64_t id = 0;
    bufferevent* stream = nullptr;
    event* deadline = nullptr;
    Phase phase = Phase::Reading;
    std::string received;
    std::size_t lingered = 0;
  };
  struct Job {
    std::uint64_t connection = 0;
    ScoreRequest request;
  };
  struct Answer {
    std::uint64_t connection = 0;
    std::string reply;
  };

  explicit Impl(ScoreServiceSettings s) : settings(std::move(s)) {}

  ~Impl() {
    StopDatabase();
    connections.clear(); // closes what is left, before the loop goes
    for (event* e : events) {
      event_free(e);
    }
    if (listener != nullptr) {
      evconnlistener_free(listener);
    }
    if (base != nullptr) {
      event_base_free(base);
    }
    if (wakeFd >= 0) {
      close(wakeFd);
    }
    if (pidFd >= 0) {
      close(pidFd);
    }
  }

  bool Open(std::string& error) {
    // A client gone before its answer is written must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor a database grown to a file-size limit: the write then fails like one on a full
    // disk, and the submission is refused while the service goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(settings.port);
    if (inet_pton(AF_INET, settings.address.c_str(), &at.sin_addr) != 1) {
      error = "\"" + settings.address + "\" is not an IPv4 address";
      return false;
    }
    store = ScoreStore::Open(settings.database, error);
    if (store == nullptr) {
      error = settings.database + ": " + error;
      return false;
    }
    base = event_base_new();
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (base == nullptr || wakeFd < 0) {
      error = "no event loop: " + std::string(std::strerror(errno));
      return false;
    }
    Add(event_new(base, wakeFd, EV_READ | EV_PERSIST, &Impl::OnWake, this), nullptr);
    listener = evconnlistener_new_bind(base, &Impl::OnAccept, this,
                                       LEV_OPT_CLOSE_ON_FREE | LEV_OPT_REUSEABLE | LEV_OPT_CLOSE_ON_EXEC, -1,
                                       reinterpret_cast<sockaddr*>(&at), sizeof(at));
    if (listener == nullptr) {
      error = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) + ": " +
              std::strerror(errno);
      return false;
    }
    evconnlistener_set_error_cb(listener, &Impl::OnAcceptError);
    socklen_t length = sizeof(at);
    getsockname(evconnlistener_get_fd(listener), reinterpret_cast<sockaddr*>(&at), &length);
    port = ntohs(at.sin_port);
    database = std::thread([this] { RunDatabase(); });
    return true;
  }

  // An event the loop owns until the end.
  event* Add(event* e, const timeval* after) {
    if (e != nullptr) {
      events.push_back(e);
      event_add(e, after);
    }
    return e;
  }

  // ---- the connections (the loop's thread)

  static void OnAccept(evconnlistener* /*listener*/, evutil_socket_t fd, sockaddr* /*from*/, int /*length*/,
                       void* self) {
    static_cast<Impl*>(self)->Accept(fd);
  }

  void Accept(evutil_socket_t fd) {
    bufferevent* stream = bufferevent_socket_new(base, fd, BEV_OPT_CLOSE_ON_FREE);
    if (stream == nullptr) {
      close(fd);
      return;
    }
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->owner = this;
    c->id = nextId++;
    c->stream = stream;
    c->deadline = evtimer_new(base, &Impl::OnDeadline, c);
    const bool full = connections.size() >= settings.maxConnections;
    connections.emplace(c->id, ConnectionPtr(connection.release()));
    bufferevent_setcb(stream, &Impl::OnRead, &Impl::OnWritten, &Impl::OnStreamEvent, c);
    if (full) {
      Respond(*c, WriteErrorReply(503, "too many connections; try again later"));
      return;
    }
    Arm(*c, settings.requestTimeoutMs);
    bufferevent_enable(stream, EV_READ);
  }

  static void OnAcceptError(evconnlistener* listener, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const int error = EVUTIL_SOCKET_ERROR();
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      // Said at most once in kShortageSayEvery, so that whoever reads the log knows why
      // clients wait and time out, without a line at every pause.
      const auto now = std::chrono::steady_clock::now();
      if (!impl->shortageSaidAt || now - *impl->shortageSaidAt >= kShortageSayEvery) {
        impl->shortageSaidAt = now;
        Say(std::string("cannot take more connections: ") + std::strerror(error) +
            "; the waiting ones are taken as connections end");
      }
      // Out of descriptors: pause, or the loop would spin on the same failure.
      evconnlistener_disable(listener);
      const timeval pause = Interval(kAcceptPauseMs);
      event_base_once(impl->base, -1, EV_TIMEOUT, &Impl::OnAcceptPauseOver, impl, &pause);
    }
  }

  static void OnAcceptPauseOver(evutil_socket_t, short, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->listener != nullptr) {
      evconnlistener_enable(impl->listener);
    }
  }

  static void OnRead(bufferevent* stream, void* context) {
    auto* c = static_cast<Connection*>(context);
    evbuffer* input = bufferevent_get_input(stream);
    if (c->phase != Connection::Phase::Reading) {
      const std::size_t length = evbuffer_get_length(input);
      evbuffer_drain(input, length);
      c->lingered += length;
      if (c->lingered > kMostLingerBytes) {
        c->owner->Close(*c);
      }
      return;
    }
    // One byte past the longest request is enough to refuse it.
    const std::size_t room =
        kMaxScoreRequestLength + 1 - std::min(c->received.size(), kMaxScoreRequestLength + 1);
    const std::size_t take = std::min(room, evbuffer_get_length(input));
    const std::size_t before = c->received.size();
    c->received.resize(before + take);
    evbuffer_remove(input, c->received.data() + before, take);
    evbuffer_drain(input, evbuffer_get_length(input));
    c->owner->Read(*c);
  }

  void Read(Connection& c) {
    ScoreRequest request = ParseScoreRequest(c.received);
    switch (request.kind) {
    case ScoreRequestKind::Incomplete:
      return;
    case ScoreRequestKind::Refused:
      Respond(c, WriteErrorReply(request.status, request.reason));
      return;
    case ScoreRequestKind::Fetch:
    case ScoreRequestKind::Submit:
      break;
    }
    c.phase = Connection::Phase::Waiting;
    bufferevent_disable(c.stream, EV_READ);
    evtimer_del(c.deadline);
    {
      const std::lock_guard lock(mutex);
      jobs.push_back(Job{c.id, std::move(request)});
    }
    jobsReady.notify_one();
  }

  void Respond(Connection& c, const std::string& reply) {
    c.phase = Connection::Phase::Writing;
    bufferevent_disable(c.stream, EV_READ);
    bufferevent_write(c.stream, reply.data(), reply.size());
    Arm(c, settings.requestTimeoutMs);
  }

  static void OnWritten(bufferevent* stream, void* context) {
    auto* c = static_cast<Connection*>(context);
    if (c->phase != Connection::Phase::Writing) {
      return;
    }
    // Answered: say so with the end of our side, and read what the client still sends
    // until it closes its own.
    shutdown(bufferevent_getfd(stream), SHUT_WR);
    c->phase = Connection::Phase::Lingering;
    bufferevent_enable(stream, EV_READ);
    c->owner->Arm(*c, std::min(c->owner->settings.requestTimeoutMs, kMostLingerMs));
  }

  static void OnStreamEvent(bufferevent* /*stream*/, short what, void* context) {
    auto* c = static_cast<Connection*>(context);
    if ((what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) != 0) {
      c->owner->Close(*c);
    }
  }

  static void OnDeadline(evutil_socket_t, short, void* context) {
    auto* c = static_cast<Connection*>(context);
    if (c->phase == Connection::Phase::Reading) {
      c->owner->Respond(*c, WriteErrorReply(408, "the request did not come whole within " +
                                                     std::to_string(c->owner->settings.requestTimeoutMs) +
                                                     " ms"));
    } else {
      c->owner->Close(*c);
    }
  }

  void Arm(Connection& c, std::uint32_t ms) {
    const timeval after = Interval(ms);
    evtimer_add(c.deadline, &after);
  }

  void Close(Connection& c) {
    connections.erase(c.id); // frees it
    if (stopping && connections.empty()) {
      event_base_loopexit(base, nullptr);
    }
  }

  static void OnWake(evutil_socket_t fd, short, void* self) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof(count));
    static_cast<Impl*>(self)->Deliver();
  }

  void Deliver() {
    std::deque<Answer> ready;
    {
      const std::lock_guard lock(mutex);
      ready.swap(answers);
    }
    for (const Answer& answer : ready) {
      const auto found = connections.find(answer.connection);
      if (found != connections.end() && found->second->phase == Connection::Phase::Waiting) {
        Respond(*found->second, answer.reply);
      }
    }
    if (stopAsked.load() && !stopping) {
      BeginStop();
    }
  }

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof(one));
  }

  void BeginStop() {
    stopping = true;
    if (listener != nullptr) {
      evconnlistener_free(listener);
      listener = nullptr;
    }
    // Whoever has not sent a whole request is let go; the others get their answers.
    std::vector<std::uint64_t> unfinished;
    for (const auto& [id, c] : connections) {
      if (c->phase == Connection::Phase::Reading) {
        unfinished.push_back(id);
      }
    }
    for (const std::uint64_t id : unfinished) {
      connections.erase(id);
    }
    if (connections.empty()) {
      event_base_loopexit(base, nullptr);
      return;
    }
    const timeval grace = Interval(kStopGraceMs);
    event_base_loopexit(base, &grace);
  }

  static void OnSignal(evutil_socket_t, short, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->stopAsked.store(true);
    if (!impl->stopping) {
      impl->BeginStop();
    }
  }

  static void OnProcessEvent(evutil_socket_t fd, short, void* self) {
    auto* impl = static_cast<Impl*>(self);
    // Readable pidfd: the process ended. Without one, a poll asks whether it still runs.
    if (fd < 0 && (kill(impl->watchedPid, 0) == 0 || errno != ESRCH)) {
      return;
    }
    OnSignal(fd, 0, self);
  }

  // ---- the database (its own thread)

  void RunDatabase() {
    for (;;) {
      std::deque<Job> batch;
      {
        std::unique_lock lock(mutex);
        jobsReady.wait(lock, [this] { return databaseStop || !jobs.empty(); });
        if (jobs.empty()) {
          return;
        }
        batch.swap(jobs);
      }
      std::deque<Answer> done = Serve(batch);
      {
        const std::lock_guard lock(mutex);
        for (Answer& answer : done) {
          answers.push_back(std::move(answer));
        }
      }
      Wake();
    }
  }

  std::deque<Answer> Serve(const std::deque<Job>& batch) {
    std::vector<ScoreStore::Entry> entries;
    for (const Job& job : batch) {
      if (job.request.kind == ScoreRequestKind::Submit) {
        entries.push_back({job.request.name, job.request.score});
      }
    }
    std::vector<std::int64_t> ids;
    std::vector<StoredScore> top;
    std::string error;
    // The submissions are kept only with the table their answers carry, so that one
    // answered as failed is not in the file to be stored again when the player retries.
    bool added = true;
    bool read = false;
    if (!entries.empty()) {
      added = store->AddThenTop(entries, ids, top, error);
      if (!added) {
        Say("cannot store " + std::to_string(entries.size()) + " scores: " + error);
      }
      read = added;
    }
    // The fetches can still be answered when only the writing failed.
    if (!read) {
      read = store->Top(top, error);
      if (!read) {
        Say("cannot read the table: " + error);
      }
    }
    std::vector<ScoreRow> rows;
    for (const StoredScore& stored : top) {
      rows.push_back({stored.name, stored.score});
    }
    std::deque<Answer> done;
    std::size_t submitted = 0;
    for (const Job& job : batch) {
      Answer answer{job.connection, {}};
      const bool submits = job.request.kind == ScoreRequestKind::Submit;
      if (submits && !added) {
        answer.reply = WriteErrorReply(503, "the score could not be stored; try again later");
      } else if (!read) {
        answer.reply = WriteErrorReply(503, "the table cannot be read; try again later");
      } else {
        const std::int64_t id = submits ? ids[submitted] : 0;
        const bool made =
            submits && std::any_of(top.begin(), top.end(), [id](const StoredScore& s) { return s.id == id; });
        answer.reply = WriteTableReply(rows, made);
      }
      submitted += submits ? 1 : 0;
      done.push_back(std::move(answer));
    }
    return done;
  }

  void StopDatabase() {
    {
      const std::lock_guard lock(mutex);
      databaseStop = true;
    }
    jobsReady.notify_all();
    if (database.joinable()) {
      database.join();
    }
  }

  struct ConnectionFree {
    void operator()(Connection* c) const {
      event_free(c->deadline);
      bufferevent_free(c->stream);
      delete c;
    }
  };
  using ConnectionPtr = std::unique_ptr<Connection, ConnectionFree>;

  const ScoreServiceSettings settings;
  std::unique_ptr<ScoreStore> store;
  event_base* base = nullptr;
  evconnlistener* listener = nullptr;
  std::vector<event*> events;
  int wakeFd = -1;
  int pidFd = -1;
  int watchedPid = 0;
  std::uint16_t port = 0;
  std::unordered_map<std::uint64_t, ConnectionPtr> connections;
  std::uint64_t nextId = 1;
  bool stopping = false;
  std::optional<std::chrono::steady_clock::time_point> shortageSaidAt;
  std::atomic<bool> stopAsked{false};

  std::mutex mutex;
  std::condition_variable jobsReady;
  std::deque<Job> jobs;       // under mutex
  std::deque<Answer> answers; // under mutex
  bool databaseStop = false;  // under mutex
  std::thread database;
};

ScoreService::ScoreService(ScoreServiceSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

ScoreService::~ScoreService() = default;

bool ScoreService::Open(std::string& error) {
  return impl_->Open(error);
}

std::uint16_t ScoreService::Port() const {
  return impl_->port;
}

void ScoreService::StopOnSignals() {
  for (const int sig : {SIGTERM, SIGINT}) {
    impl_->Add(evsignal_new(impl_->base, sig, &Impl::OnSignal, impl_.get()), nullptr);
  }
}

bool ScoreService::StopWhenProcessEnds(int pid, std::string& error) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) {
    error = "no process " + std::to_string(pid);
    return false;
  }
  impl_->watchedPid = pid;
  impl_->pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (impl_->pidFd >= 0) {
    impl_->Add(event_new(impl_->base, impl_->pidFd, EV_READ, &Impl::OnProcessEvent, impl_.get()), nullptr);
  } else {
    // A system without process descriptors: look every so often.
    const timeval every = Interval(kProcessPollMs);
    impl_->Add(event_new(impl_->base, -1, EV_PERSIST, &Impl::OnProcessEvent, impl_.get()), &every);
  }
  return true;
}

void ScoreService::Run() {
  if (impl_->base == nullptr) {
    return;
  }
  if (impl_->stopAsked.load()) {
    impl_->BeginStop();
  }
  event_base_dispatch(impl_->base);
  impl_->stopping = true;
  // What the database was given is committed before Run returns.
  impl_->StopDatabase();
}

void ScoreService::Stop() {
  impl_->stopAsked.store(true);
  if (impl_->wakeFd >= 0) {
    impl_->Wake();
  }
}
