#include "flow/states/LevelUnlockFile.h"

#include "flow/states/SaveFailureNotice.h"
#include "platform/system/File.h"

#include <cerrno>
#include <cstddef>

namespace {

constexpr std::size_t kUnlockBytes = 2;
constexpr std::uint32_t kEveryWave = 0xFFFFu;

// Every wave is open, as a new file would say, whether or not the file can be made: a
// folder that cannot be written must not lock the player out. Written whole or not at
// all, so that a failed write leaves no short file to lock the waves next time.
void MakeUnlockFile(std::uint32_t& mask) {
  mask |= kEveryWave;
  const std::uint8_t all[kUnlockBytes] = {0xFF, 0xFF};
  if (!plat::WriteWholeFile(kLevelUnlockFile, all)) {
    ReportUnsaved(kLevelUnlockFile, errno);
  }
}

// A file that is there but cannot be read holds the player's choices, and rewriting it
// would lose them, so it is left alone. What it says cannot be known, and waves that
// stayed locked for that alone would shut the player out of the game: they are all open
// until the game ends, and the player is told why once.
void OpenEveryWaveOver(std::uint32_t& mask, int error) {
  mask |= kEveryWave;
  ReportUnreadable(kLevelUnlockFile, error,
                   "Every wave is open until the game ends; the file is left as it is.");
}

} // namespace

void ReadLevelUnlockFile(std::uint32_t& mask) {
  plat::FileError error = plat::FileError::None;
  const plat::File file = plat::File::Open(kLevelUnlockFile, plat::FileMode::Read, &error);
  if (file) {
    std::uint8_t bytes[kUnlockBytes] = {};
    std::size_t done = 0;
    // A read that fails part way keeps what it got.
    const bool read = file.Read(0, bytes, kUnlockBytes, done);
    if (done == 0) {
      if (!read) {
        OpenEveryWaveOver(mask, errno);
        return;
      }
      // Empty is what a creation cut short leaves (a full disk, a crash before the
      // bytes reached the disk): it holds no choice of the player's, and read as it is
      // it would lock every wave for good. It is made again as a missing file is.
      MakeUnlockFile(mask);
      return;
    }
    for (std::size_t i = 0; i < done && i < kUnlockBytes; ++i) {
      mask = (mask & ~(0xFFu << (8 * i))) | (std::uint32_t{bytes[i]} << (8 * i));
    }
    return;
  }
  // Only a file that is not there is made. A missing folder on the way is as good as a
  // missing file: there is nothing to keep.
  if (error != plat::FileError::FileNotFound && error != plat::FileError::PathNotFound) {
    OpenEveryWaveOver(mask, errno);
    return;
  }
  MakeUnlockFile(mask);
}
