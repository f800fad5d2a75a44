/*
 * Turns a report about a file into one stored line and prints it on standard error. The resolved
 * path is the key that decides whether a file is new, while the line keeps the spelling given by
 * the first caller.
 */
#include "engine/base/FileNotice.h"

#include "platform/system/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

struct Notices {
  std::mutex mutex;
  std::set<std::string> files; // as the platform resolves them
  std::vector<std::string> lines;
};

// Never destroyed: a file may fail to load while statics are torn down at exit.
Notices& TheNotices() {
  static Notices* const notices = new Notices;
  return *notices;
}

} // namespace

void NoteUnusableFile(std::string_view file, std::string_view why) {
  Notices& notices = TheNotices();
  const std::string key = plat::ResolvePath(file);
  std::string line = "quillmere: ";
  line.append(file).append(": ").append(why);
  {
    // Only the set and the list are touched under the lock. Printing comes after it, so a slow
    // stream does not hold up other threads.
    const std::lock_guard lock(notices.mutex);
    if (!notices.files.insert(key).second) {
      return;
    }
    notices.lines.push_back(line);
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

std::string UnreadableFileReason(int error) {
  return error == ENOENT ? "no such file" : std::strerror(error);
}

std::string MissingFileReason(std::string_view file) {
  // Anything but a folder, even an existing file, gives ENOENT and so "no such file".
  return UnreadableFileReason(plat::GetPathKind(file) == plat::PathKind::Folder ? EISDIR : ENOENT);
}

std::vector<std::string> NotedUnusableFiles() {
  Notices& notices = TheNotices();
  const std::lock_guard lock(notices.mutex);
  return notices.lines;
}

void ClearNotedUnusableFiles() {
  Notices& notices = TheNotices();
  const std::lock_guard lock(notices.mutex);
  notices.files.clear();
  notices.lines.clear();
}
