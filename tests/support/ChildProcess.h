#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace quill::test {

// How a process ended: its exit code, or the signal that killed it.
struct ProcessEnding {
  int exitCode = -1;
  int signal = 0;
};

// A program started in a folder of its own, as a user starts it, with its standard
// output and standard error caught. The variables given replace the inherited ones; an
// empty value removes one. A process still running when the object goes is killed.
class ChildProcess {
public:
  // Sanitizer builds start slowly.
  static constexpr std::chrono::seconds kPatience{30};

  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder,
               const std::map<std::string, std::string>& variables = {}) {
    std::vector<std::string> entries = Environment(variables);
    std::vector<char*> envp;
    for (std::string& entry : entries) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe(out) != 0) {
      return;
    }
    if (pipe(err) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      for (const int fd : {out[0], out[1], err[0], err[1]}) {
        close(fd);
      }
      if (chdir(folder.c_str()) != 0) {
        _exit(127);
      }
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    streams_[0].fd = out[0];
    streams_[1].fd = err[0];
  }

  ~ChildProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (Stream& s : streams_) {
      if (s.fd >= 0) {
        close(s.fd);
      }
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0 && streams_[0].fd >= 0 && streams_[1].fd >= 0; }
  pid_t Pid() const { return pid_; }
  void Signal(int sig) const { kill(pid_, sig); }

  // The next line of standard error, without its newline; empty when none came in time.
  std::string NextErrorLine() { return NextLine(streams_[1]); }
  // The same of standard output.
  std::string NextOutputLine() { return NextLine(streams_[0]); }

private:
  struct Stream {
    int fd = -1;
    bool closed = false;
    std::string text;
  };

  std::string NextLine(Stream& err) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      const std::size_t newline = err.text.find('\n');
      if (newline != std::string::npos) {
        std::string line = err.text.substr(0, newline);
        err.text.erase(0, newline + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(err, static_cast<int>(left.count()))) {
        return {};
      }
    }
  }

public:
  // Waits for the end, reading both outputs to their ends.
  ProcessEnding Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Both at once: a child blocked on a full pipe would never end.
    while (!(streams_[0].closed && streams_[1].closed) && std::chrono::steady_clock::now() < deadline) {
      pollfd p[2] = {{streams_[0].closed ? -1 : streams_[0].fd, POLLIN, 0},
                     {streams_[1].closed ? -1 : streams_[1].fd, POLLIN, 0}};
      if (poll(p, 2, 100) > 0) {
        for (int i = 0; i < 2; ++i) {
          if (p[i].revents != 0) {
            ReadSome(streams_[i], 0);
          }
        }
      }
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10000);
    }
    ended_ = true;
    ProcessEnding ending;
    if (WIFEXITED(status)) {
      ending.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      ending.signal = WTERMSIG(status);
    }
    return ending;
  }

  // Each thread of the running process with its state and what it waits in, for a
  // failure message when the process does not answer.
  std::string ThreadStates() const {
    std::string text;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      text += "\n  " + task.path().filename().string() + " " + FirstLine(task.path() / "comm") + ": " +
              FirstLine(task.path() / "stat") + " waits in " + FirstLine(task.path() / "wchan");
    }
    return text.empty() ? "no threads to show" : text;
  }

  // What came and has not been taken as a line.
  const std::string& Output() const { return streams_[0].text; }
  const std::string& ErrorOutput() const { return streams_[1].text; }

private:
  static std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
  }

  static std::vector<std::string> Environment(const std::map<std::string, std::string>& variables) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (const char* eq = std::strchr(*e, '=')) {
        env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
      }
    }
    for (const auto& [name, value] : variables) {
      if (value.empty()) {
        env.erase(name);
      } else {
        env[name] = value;
      }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) {
      entries.push_back(name + "=" + value);
    }
    return entries;
  }

  // False at the end of the stream or when nothing came within `timeoutMs`.
  static bool ReadSome(Stream& s, int timeoutMs) {
    if (s.closed) {
      return false;
    }
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return false;
    }
    char chunk[4096];
    const ssize_t n = read(s.fd, chunk, sizeof chunk);
    if (n <= 0) {
      s.closed = true;
      return false;
    }
    s.text.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  Stream streams_[2];
};

} // namespace quill::test
