// Seeds of fuzz_level_unlock_file: files as the game writes them (every wave open) and as
// a player's progress leaves them (a few waves of each level), a byte alone, an empty file,
// bytes after the two, and each place where no file can be read, under masks with bits
// of their own above the file's and without.
#include "fuzz/flow/LevelUnlockFileFuzzInput.h"
#include "fuzz/support/SeedSet.h"

#include <cstdint>
#include <string>
#include <vector>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  const auto add = [&seeds](std::string name, LevelUnlockFilePlace place, std::uint32_t mask,
                            std::vector<std::uint8_t> file) {
    seeds.Add(std::move(name), LevelUnlockFuzzFrame(place, mask), file);
  };
  add("made-by-the-game", LevelUnlockFilePlace::File, 0, {0xFF, 0xFF});
  add("progress", LevelUnlockFilePlace::File, 0xA5000000u, {0x07, 0x01});
  add("one-byte", LevelUnlockFilePlace::File, 0x1FFu, {0x03});
  add("empty", LevelUnlockFilePlace::File, 0x00120000u, {});
  add("bytes-after", LevelUnlockFilePlace::File, 0xFFFFFFFFu, {0x01, 0x02, 0x03, 0x04, 0x05});
  add("missing", LevelUnlockFilePlace::Missing, 0x12340000u, {});
  add("folder", LevelUnlockFilePlace::Folder, 0x00FF0000u, {});
  add("no-save-folder", LevelUnlockFilePlace::NoSaveFolder, 0, {});
}
