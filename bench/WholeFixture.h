#pragma once
// A benchmark measures the working path only: while a WholeFixture lives, every message
// box the game shows and every file it asks for is noted, and Check fails the benchmark
// (no figure is reported) when a box was shown or an asked-for file is not there, since
// its set-up or loop then ran an error path. Make one before the set-up; Check after
// the loop. A file the game only looks for (the options save of a first run) is named
// to the constructor: its absence is the working path.

#include "platform/system/File.h"
#include "platform/system/MessageBox.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quill::bench {

class WholeFixture {
public:
  explicit WholeFixture(std::set<std::string> mayBeAbsent = {}) : mayBeAbsent_(std::move(mayBeAbsent)) {
    plat::ClearRecordedMessageBoxes();
    const std::lock_guard hold(Lock());
    Asked().clear();
    plat::SetFileRequestObserver(&Note);
  }
  ~WholeFixture() { plat::SetFileRequestObserver(nullptr); }
  WholeFixture(const WholeFixture&) = delete;
  WholeFixture& operator=(const WholeFixture&) = delete;

  // Call while the fixture's resource tree is the working folder's: the files are
  // looked up as the game named them. False (and the benchmark skipped with the reason)
  // when the run was not whole.
  bool Check(benchmark::State& state) const {
    plat::SetFileRequestObserver(nullptr);
    std::string reason;
    for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes()) {
      reason += "message box \"" + box.caption + ": " + box.text + "\"; ";
    }
    std::set<std::string> asked;
    {
      const std::lock_guard hold(Lock());
      asked = Asked();
    }
    for (const std::string& name : asked) {
      if (mayBeAbsent_.count(name) == 0 && !plat::FileExists(name)) {
        reason += "missing file \"" + name + "\"; ";
      }
    }
    plat::SetFileRequestObserver(&Note);
    if (reason.empty()) {
      return true;
    }
    reason.resize(reason.size() - 2);
    state.SkipWithError(("not a whole fixture: " + reason).c_str());
    return false;
  }

private:
  std::set<std::string> mayBeAbsent_;

  static void Note(std::string_view path) {
    const std::lock_guard hold(Lock());
    Asked().emplace(path);
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::set<std::string>& Asked() {
    static std::set<std::string> asked;
    return asked;
  }
};

} // namespace quill::bench
