// Lays the input out where the level select reads its unlock file (a file of those
// bytes, none, a folder of that name, or no save folder at all) and checks what the
// level select and the next start rely on: the mask takes the file's first two bytes
// and keeps every other bit; a missing or empty file opens every wave and is made with
// both bytes 0xFF when the folder can be written; a file that holds bytes, or a folder
// in its place, is left exactly as it was.
#include "flow/states/LevelUnlockFile.h"
#include "fuzz/flow/LevelUnlockFileFuzzInput.h"
#include "platform/system/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using quill::fuzz::LevelUnlockFilePlace;

// The game reads "../Resources/Saves/GameUnlocked.bin" from its working folder: the run
// works in a "Bin" folder of its own, beside the "Resources" whose save folder each
// input lays out afresh.
struct SaveTree {
  fs::path saves;
  fs::path file;

  SaveTree() {
    // A folder in memory where there is one: each input makes and removes a few entries.
    std::error_code none;
    const fs::path base =
        fs::is_directory("/dev/shm", none) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string root = (base / "quill-unlock-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
      __builtin_trap();
    }
    root_ = root;
    const fs::path bin = root_ / "Bin";
    saves = root_ / "Resources" / "Saves";
    file = saves / "GameUnlocked.bin";
    fs::create_directories(bin);
    fs::create_directories(root_ / "Resources");
    if (chdir(bin.c_str()) != 0) {
      __builtin_trap();
    }
  }
  // The run leaves nothing behind when it ends.
  ~SaveTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

private:
  fs::path root_;
};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SaveTree tree;
  quill::fuzz::LevelUnlockFuzzInput input;
  if (!quill::fuzz::ReadLevelUnlockFuzzInput(std::span(data, size), input)) {
    return 0;
  }
  std::error_code ignored;
  const std::string bytes(input.file.begin(), input.file.end());
  if (input.place == LevelUnlockFilePlace::NoSaveFolder) {
    fs::remove_all(tree.saves, ignored);
  } else {
    // What the input before left where the file goes: a file, a folder or nothing.
    fs::remove_all(tree.file, ignored);
    fs::create_directory(tree.saves, ignored);
  }
  if (input.place == LevelUnlockFilePlace::File) {
    std::ofstream(tree.file, std::ios::binary) << bytes;
  } else if (input.place == LevelUnlockFilePlace::Folder) {
    fs::create_directory(tree.file);
  }

  std::uint32_t mask = input.mask;
  ReadLevelUnlockFile(mask);

  const bool holdsBytes = input.place == LevelUnlockFilePlace::File && !bytes.empty();
  std::uint32_t expected = input.mask | 0xFFFFu;
  if (holdsBytes) {
    expected = input.mask;
    for (std::size_t i = 0; i < bytes.size() && i < 2; ++i) {
      expected =
          (expected & ~(0xFFu << (8 * i))) | (std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i));
    }
  }
  if (mask != expected) {
    __builtin_trap();
  }
  // What the player chose stays on disk; what was not there is made with every wave open.
  switch (input.place) {
  case LevelUnlockFilePlace::File:
  case LevelUnlockFilePlace::Missing:
    if (Contents(tree.file) != (holdsBytes ? bytes : std::string("\xFF\xFF"))) {
      __builtin_trap();
    }
    break;
  case LevelUnlockFilePlace::Folder:
    if (!fs::is_directory(tree.file)) {
      __builtin_trap();
    }
    break;
  case LevelUnlockFilePlace::NoSaveFolder:
    if (fs::exists(tree.file)) {
      __builtin_trap();
    }
    break;
  }
  // The player is told once a session; the records would otherwise grow for the run.
  plat::ClearRecordedMessageBoxes();
  return 0;
}
