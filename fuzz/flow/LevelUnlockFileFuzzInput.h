#pragma once
// The input of fuzz_level_unlock_file, shared by the target and its seed writer:
//   u8   place: bits 0-1 what stands where the file goes (modulo 4, LevelUnlockFilePlace)
//   u32  the mask before the read (the level select's, with bits of its own above the file's)
//   the file's bytes (read only when the place is a file)

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quill::fuzz {

enum class LevelUnlockFilePlace : std::uint8_t {
  File = 0,        // a file holding the bytes that follow the frame
  Missing = 1,     // no file in a save folder that can be written
  Folder = 2,      // a folder of that name
  NoSaveFolder = 3 // not even the save folder: the file cannot be made
};

inline constexpr std::size_t kLevelUnlockFuzzFrameBytes = 5;

struct LevelUnlockFuzzInput {
  LevelUnlockFilePlace place = LevelUnlockFilePlace::File;
  std::uint32_t mask = 0;
  std::span<const std::uint8_t> file;
};

// False when the input is shorter than its frame.
inline bool ReadLevelUnlockFuzzInput(std::span<const std::uint8_t> bytes, LevelUnlockFuzzInput& out) {
  if (bytes.size() < kLevelUnlockFuzzFrameBytes) {
    return false;
  }
  out.place = static_cast<LevelUnlockFilePlace>(bytes[0] & 0x03u);
  out.mask = std::uint32_t{bytes[1]} | std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]} << 16 |
             std::uint32_t{bytes[4]} << 24;
  out.file = bytes.subspan(kLevelUnlockFuzzFrameBytes);
  return true;
}

inline std::vector<std::uint8_t> LevelUnlockFuzzFrame(LevelUnlockFilePlace place, std::uint32_t mask) {
  return {static_cast<std::uint8_t>(place), static_cast<std::uint8_t>(mask),
          static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask >> 16),
          static_cast<std::uint8_t>(mask >> 24)};
}

} // namespace quill::fuzz
