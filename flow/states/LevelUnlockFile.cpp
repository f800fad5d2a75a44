#include "flow/states/LevelUnlockFile.h"

#include "platform/system/File.h"

#include <cstddef>

namespace {

constexpr std::size_t kUnlockBytes = 2;

} // namespace

void ReadLevelUnlockFile(std::uint32_t& mask) {
  plat::FileError error = plat::FileError::None;
  const plat::File file = plat::File::Open(kLevelUnlockFile, plat::FileMode::Read, &error);
  if (file) {
    std::uint8_t bytes[kUnlockBytes] = {};
    std::size_t done = 0;
    // A read that fails part way keeps what it got.
    file.Read(0, bytes, kUnlockBytes, done);
    for (std::size_t i = 0; i < done && i < kUnlockBytes; ++i) {
      mask = (mask & ~(0xFFu << (8 * i))) | (std::uint32_t{bytes[i]} << (8 * i));
    }
    return;
  }
  // Only a file that is not there is made: one that is there but unreadable holds the
  // player's choices, and opening it for output would empty it.
  if (error != plat::FileError::FileNotFound) {
    return;
  }
  const plat::File created = plat::File::Open(kLevelUnlockFile, plat::FileMode::WriteOrCreate);
  if (!created) {
    return;
  }
  mask |= 0xFFFFu;
  const std::uint8_t all[kUnlockBytes] = {0xFF, 0xFF};
  std::size_t done = 0;
  created.Write(0, all, kUnlockBytes, done);
}
