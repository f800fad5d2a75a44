#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace quill::test {

// A writer of a tree of files into a folder: the sample art, the sample tree.
using TreeWriter = bool (*)(const std::filesystem::path& root, std::string& error);

// The folder `write` wrote into, once in a test process, kept until the process ends;
// null with the writer's error when it failed. Encoding the sample pictures and banks
// again for each test was most of what the game's and the sound engine's sample tests
// spent. The folder is shared: a test reads it, never changes it.
inline const std::filesystem::path* WrittenOnceFolder(TreeWriter write, std::string& error) {
  struct Written {
    TempDir folder;
    bool ok = false;
    std::string error;
  };
  static std::mutex lock;
  static std::map<TreeWriter, std::unique_ptr<Written>> written;
  const std::lock_guard hold(lock);
  std::unique_ptr<Written>& entry = written[write];
  if (entry == nullptr) {
    entry = std::make_unique<Written>();
    entry->ok = write(entry->folder.Path(), entry->error);
  }
  if (!entry->ok) {
    error = entry->error;
    return nullptr;
  }
  return &entry->folder.Path();
}

// What `write` writes into `root`: the files of WrittenOnceFolder copied over what
// `root` holds already, as the writer's files would land. A test changes its copy,
// never the first.
inline bool WriteOnceAndCopy(TreeWriter write, const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path* const folder = WrittenOnceFolder(write, error);
  if (folder == nullptr) {
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::filesystem::copy(*folder, root,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  if (ec) {
    error = "cannot copy the written files into " + root.string() + ": " + ec.message();
    return false;
  }
  return true;
}

} // namespace quill::test
