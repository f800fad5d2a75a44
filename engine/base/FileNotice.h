#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the game says when a file of its resource tree cannot be used and it goes on
// without it (no sound, no level, a pass or a picture not drawn, a text not written):
// one line on standard error in the voice of its start-up line,
//   quillmere: <the file as the game names it>: <why>
// once per file, however often the file is asked for again (a font every screen asks
// for, a texture many objects share). Files are told apart as the platform finds
// them: two spellings that resolve to one file are one file. Any thread.
void NoteUnusableFile(std::string_view file, std::string_view why);

// Why a file could not be read, from the errno value its read left: "no such file" when
// it is missing, the system's words otherwise (a folder in its place, no permission).
std::string UnreadableFileReason(int error);
// Why a file a reader found no file at is not there: "no such file", or the system's
// words for a folder in its place.
std::string MissingFileReason(std::string_view file);

// The lines said since the start or the last clear, oldest first, without the line
// break (for tests).
std::vector<std::string> NotedUnusableFiles();
// Forgets what was said: each file may be said once more.
void ClearNotedUnusableFiles();
