// The online score service: quill_score_server --database FILE [options].
#include "server/ScoreService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Turns the command line into settings, makes the database's folder where needed, and runs the
// score service until it ends. Wrong usage exits with 2, a failure to prepare or open with 1, and
// --help or a finished run with 0. The service is opened first, then tied to signals and, if
// asked, to another process; the line saying it serves is printed after all that, just before Run.
constexpr char kUsage[] =
    "usage: quill_score_server --database FILE [--port N] [--address A] [--request-timeout-ms N]\n"
    "                          [--stop-with PID]\n"
    "Serves the game's online high scores over HTTP from the SQLite file FILE (made when\n"
    "missing), in the form the game asks for them.\n"
    "  --port N                the TCP port (default 28061; 0 takes a free one)\n"
    "  --address A             the IPv4 address to listen on (default 127.0.0.1, this machine\n"
    "                          only; 0.0.0.0 for every network)\n"
    "  --request-timeout-ms N  how long a request may take to come whole (default 5000)\n"
    "  --stop-with PID         ends when that process ends\n"
    "Once it listens it prints \"quill_score_server: serving FILE on ADDRESS:PORT\" on standard\n"
    "output; it ends on SIGTERM or SIGINT, after answering the requests it has whole.\n";

// The first character must be a digit because strtoul itself would skip spaces and take a sign,
// turning "-1" into a huge value. Null, empty text, trailing characters as in "80x", and values
// above `most` all give nullopt.
std::optional<unsigned long> Number(const char* text, unsigned long most) {
  if (text == nullptr || *text < '0' || *text > '9') {
    return std::nullopt;
  }
  char* end = nullptr;
  // strtoul leaves errno alone on success, so an old error would otherwise be read as an overflow.
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || errno != 0 || value > most) {
    return std::nullopt;
  }
  return value;
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "quill_score_server: %s\n%s", why.c_str(), kUsage);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  ScoreServiceSettings settings;
  int stopWith = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // A last argument without a follower ends here before its name is looked at, so the message
    // covers both a missing value and an unknown option.
    if (value == nullptr) {
      return Refuse(std::string(option) + " needs a value, or is not an option");
    }
    // The next argument is used up whatever it looks like: after --database, even "--help" is a
    // file name.
    ++i;
    if (option == "--database") {
      settings.database = value;
    } else if (option == "--address") {
      settings.address = value;
    } else if (option == "--port") {
      const std::optional<unsigned long> port = Number(value, 65535);
      // Tests for a missing number, not for zero: port 0 passes and asks for a free port.
      if (!port) {
        return Refuse(std::string("--port ") + value + " is not a port (0 to 65535)");
      }
      settings.port = static_cast<std::uint16_t>(*port);
    } else if (option == "--request-timeout-ms") {
      const std::optional<unsigned long> ms = Number(value, 3'600'000);
      if (!ms || *ms == 0) {
        return Refuse(std::string("--request-timeout-ms ") + value + " is not 1 to 3600000");
      }
      settings.requestTimeoutMs = static_cast<std::uint32_t>(*ms);
    } else if (option == "--stop-with") {
      const std::optional<unsigned long> pid = Number(value, 0x7FFFFFFF);
      // 0 is refused because stopWith uses it for "no process given"; the upper limit keeps the
      // cast to int exact.
      if (!pid || *pid == 0) {
        return Refuse(std::string("--stop-with ") + value + " is not a process");
      }
      stopWith = static_cast<int>(*pid);
    } else {
      return Refuse("unknown option " + std::string(option));
    }
  }
  if (settings.database.empty()) {
    return Refuse("no --database FILE");
  }
  const std::filesystem::path folder = std::filesystem::path(settings.database).parent_path();
  // A bare "scores.db" has an empty parent path and needs no folder. The error_code overloads
  // report failure here instead of throwing.
  if (std::error_code error; !folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      std::fprintf(stderr, "quill_score_server: cannot make the folder %s: %s\n", folder.c_str(),
                   error.message().c_str());
      return 1;
    }
  }

  // Copied before the move below, which may leave the strings in settings empty; the serving line
  // still needs them.
  const std::string database = settings.database;
  const std::string address = settings.address;
  ScoreService service(std::move(settings));
  std::string error;
  if (!service.Open(error)) {
    std::fprintf(stderr, "quill_score_server: %s\n", error.c_str());
    return 1;
  }
  service.StopOnSignals();
  if (stopWith != 0 && !service.StopWhenProcessEnds(stopWith, error)) {
    std::fprintf(stderr, "quill_score_server: --stop-with: %s\n", error.c_str());
    return 1;
  }
  // The port comes from the service, since with --port 0 the settings do not tell which one was
  // taken.
  std::printf("quill_score_server: serving %s on %s:%u\n", database.c_str(), address.c_str(),
              static_cast<unsigned>(service.Port()));
  // Standard output into a pipe or file is buffered in full, so without the flush a reader might
  // not see the line while Run is going.
  std::fflush(stdout);
  service.Run();
  return 0;
}
