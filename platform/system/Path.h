#pragma once

#include <string>
#include <string_view>

namespace plat {

// Paths as the game writes them: relative to the working folder, either slash, and
// spelled without regard to letter case ("../resources/scripts/Spawn.xml" for the
// folder "Resources/Scripts"), because they were written for a case-insensitive
// file system. Every file call resolves its path here first.

// The lexical part alone, touching no disk:
//  - '\' becomes '/', runs of slashes become one, a trailing slash is dropped;
//  - "." parts go, and ".." takes away the part before it even when that part
//    does not exist ("a/../b" is "b", ".\\../x" is "../x"); ".." at the start of a
//    relative path stays, ".." at the root of an absolute one goes;
//  - the path ends at its first NUL, like the C string it stands for.
// A relative path with nothing left is "."; an empty path stays empty.
std::string NormalizePath(std::string_view path);

// NormalizePath, then each part in turn is looked up in the folder reached so far:
// the exact name when it exists, else an entry equal to it without regard to the
// case of ASCII letters (other bytes compared exactly). When several entries match
// that way, the one that sorts first by bytes is taken, so the choice is stable.
// From the first part that nothing matches on, the remaining parts stay as
// written, so the result also names a file about to be created.
std::string ResolvePath(std::string_view path);

// The folder part of a normalized path: "a/b" → "a", "b" → ".", "/b" → "/".
std::string ParentPath(std::string_view normalizedPath);
// The last part of a normalized path: "a/b" → "b".
std::string_view LastPathPart(std::string_view normalizedPath);

enum class PathKind {
  Missing,
  File,   // a regular file (or a link to one)
  Folder, // a folder (or a link to one)
  Other,  // a device, pipe or socket
};

// What `path` (resolved first) names.
PathKind GetPathKind(std::string_view path);
bool FolderExists(std::string_view path);

} // namespace plat
