// What the score service's HTTP layer costs: a submission and a fetch sent to the
// service over loopback, one connection each as the game makes them, against the same
// SQLite work (an insert committed, then the top ten read; or the top ten alone) made
// directly on a store of the same settings. Everything runs on one core: the bench
// thread pins itself before the service starts its threads, which inherit the pin.
#include "bench/AlternatingTimer.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// The calling thread, and the threads it starts from now on, on the core it runs on.
class OneCore {
public:
  OneCore() {
    sched_getaffinity(0, sizeof(before_), &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneCore() { sched_setaffinity(0, sizeof(before_), &before_); }

private:
  cpu_set_t before_{};
};

// One exchange as the game makes it: connect, the request with its zero byte, the
// answer to the end.
std::size_t Ask(std::uint16_t port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::size_t got = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0 &&
      send(fd, request.c_str(), request.size() + 1, MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size() + 1)) {
    char chunk[2048];
    ssize_t n = 0;
    while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0) {
      got += static_cast<std::size_t>(n);
    }
  }
  close(fd);
  return got;
}

std::string Request(bool submit) {
  return std::string("GET  /QMR_HIGH_SCORE.php?") + (submit ? "Name=bench&Score=4242&" : "") +
         "Auth=k7#Qp2vL9x!T&Submit=" + (submit ? "1" : "0") + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

void BM_ScoreServiceOverDirectSqlite(benchmark::State& state) {
  const bool submit = state.range(0) != 0;
  const ScratchFolder folder;
  const OneCore pinned;
  ScoreServiceSettings settings;
  settings.database = folder.File("service.sqlite");
  settings.port = 0;
  ScoreService service(settings);
  std::string error;
  std::unique_ptr<ScoreStore> direct = ScoreStore::Open(folder.File("direct.sqlite"), error);
  if (!service.Open(error) || direct == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread loop([&service] { service.Run(); });
  const std::string request = Request(submit);
  const std::vector<ScoreStore::Entry> entry = {{"bench", 4242}};
  std::vector<std::int64_t> ids;
  std::vector<StoredScore> top;
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { benchmark::DoNotOptimize(Ask(service.Port(), request)); },
      [&] {
        if (submit) {
          direct->Add(entry, ids, error);
        }
        direct->Top(top, error);
        benchmark::DoNotOptimize(top.data());
      });
  service.Stop();
  loop.join();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["service_per_second"] = iterations / (times.measuredNs * 1e-9);
  state.counters["direct_per_second"] = iterations / (times.baselineNs * 1e-9);
  state.counters["service_over_direct"] = times.MeasuredOverBaseline();
}

BENCHMARK(BM_ScoreServiceOverDirectSqlite)
    ->ArgName("submit")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
