#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace quill::test {

// Spoils the first leaf of the scores table in a checkpointed score file, as a disk
// fault would: the file still opens, and the damage is met only where that page is read.
inline void SpoilFirstScoresLeaf(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* leaf = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db,
                         "SELECT pageno, pgsize FROM dbstat WHERE name = 'scores' AND pagetype = 'leaf' "
                         "ORDER BY path LIMIT 1",
                         -1, &leaf, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(leaf), SQLITE_ROW);
  const std::int64_t page = sqlite3_column_int64(leaf, 0);
  const std::int64_t size = sqlite3_column_int64(leaf, 1);
  sqlite3_finalize(leaf);
  sqlite3_close(db);
  ASSERT_GT(page, 1);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp((page - 1) * size);
  const std::string spoilt(static_cast<std::size_t>(size), '\xff');
  out.write(spoilt.data(), static_cast<std::streamsize>(spoilt.size()));
  ASSERT_TRUE(out.good());
}

} // namespace quill::test
