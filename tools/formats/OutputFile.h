#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tools {

// Writes `bytes` as the whole file at `path`, replacing what was there through a hidden
// file renamed into place; false with `error` naming the file when it cannot be
// written, the old file then as it was.
bool WriteOutputFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string& error);
bool WriteOutputFile(const std::filesystem::path& path, std::string_view text, std::string& error);

// The same, making the file's folders first: the sample tree's writers place files
// deep in a tree that may not exist yet.
bool WriteTreeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                   std::string& error);

// Whether the file at `path` holds exactly `bytes` already; writers leave such a file
// alone, so that a rerun rewrites only what changed.
bool FileHoldsBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace tools
