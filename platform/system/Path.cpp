/*
 * Turns a path as the game spells it into one that names a real entry on a case-sensitive disk.
 * NormalizePath cleans the text, and ResolvePath takes that result and walks it part by part,
 * asking the disk about each step. GetPathKind and FolderExists build on ResolvePath, while
 * ParentPath and LastPathPart only cut text and expect it normalized already. Nothing is
 * remembered between calls.
 */
#include "platform/system/Path.h"

#include "platform/system/StringUtil.h"

#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace plat {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The parts are views into the argument, which must outlive them. Empty parts are dropped, so
// "/a//b/" gives "a" and "b", and callers must check for the leading slash themselves.
std::vector<std::string_view> SplitParts(std::string_view normalized) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= normalized.size()) {
    std::size_t end = normalized.find('/', start);
    if (end == std::string_view::npos) {
      end = normalized.size();
    }
    if (end > start) {
      parts.push_back(normalized.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

void AppendPart(std::string& path, std::string_view part) {
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += part;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  // lstat: a link that points nowhere is still the entry the caller named.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` equal to `name` without regard to ASCII case; the first by
// byte order when there are several.
std::optional<std::string> FindFolded(const std::string& folder, std::string_view name) {
  // An empty folder means no part of a relative path has been placed yet, so the search starts in
  // the working folder.
  const DirHandle dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") {
      continue;
    }
    if (EqualsIgnoreCase(candidate, name) && (!best || candidate < *best)) {
      // Copied because the next readdir may overwrite the entry's name.
      best = std::string(candidate);
    }
  }
  return best;
}

} // namespace

std::string NormalizePath(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  if (path.empty()) {
    return {};
  }
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') {
      c = '/';
    }
  }
  const bool absolute = slashed.front() == '/';

  // These views point into slashed, which must stay unchanged until the result is built.
  std::vector<std::string_view> kept;
  for (const std::string_view part : SplitParts(slashed)) {
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      // A kept ".." cannot be cancelled by another one: "a/../../b" drops "a", keeps the second
      // ".." and ends as "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }

  if (kept.empty()) {
    return std::string(absolute ? "/" : ".");
  }
  std::string out = absolute ? "/" : "";
  for (const std::string_view part : kept) {
    AppendPart(out, part);
  }
  return out;
}

std::string ResolvePath(std::string_view path) {
  const std::string normalized = NormalizePath(path);
  if (normalized.empty() || normalized == "." || normalized == "/") {
    return normalized;
  }
  const std::vector<std::string_view> parts = SplitParts(normalized);
  std::string out = normalized.front() == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    std::string exact = out;
    AppendPart(exact, part);
    // The exact spelling is tried first, so it wins over other spellings and spares a folder scan.
    if (part == ".." || EntryExists(exact)) {
      out = std::move(exact);
      continue;
    }
    if (const std::optional<std::string> folded = FindFolded(out, part)) {
      AppendPart(out, *folded);
      continue;
    }
    // Nothing can exist below a missing part, so the disk is not asked again.
    for (std::size_t rest = i; rest < parts.size(); ++rest) {
      AppendPart(out, parts[rest]);
    }
    break;
  }
  return out;
}

std::string ParentPath(std::string_view normalizedPath) {
  const std::size_t slash = normalizedPath.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return std::string(normalizedPath.substr(0, slash));
}

// Returns a view into the argument; "/" gives an empty one.
std::string_view LastPathPart(std::string_view normalizedPath) {
  const std::size_t slash = normalizedPath.rfind('/');
  return slash == std::string_view::npos ? normalizedPath : normalizedPath.substr(slash + 1);
}

PathKind GetPathKind(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  // stat follows links, unlike the lstat in EntryExists, so a link to nowhere resolves but counts
  // as Missing.
  struct stat st {};
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0) {
    return PathKind::Missing;
  }
  if (S_ISREG(st.st_mode)) {
    return PathKind::File;
  }
  if (S_ISDIR(st.st_mode)) {
    return PathKind::Folder;
  }
  return PathKind::Other;
}

bool FolderExists(std::string_view path) {
  return GetPathKind(path) == PathKind::Folder;
}

} // namespace plat
