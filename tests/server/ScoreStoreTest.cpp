/*
 * Opens ScoreStore on files in a fresh temporary folder and checks what it keeps and what it
 * refuses. Scores added through one store are read back after a reopen, and then through a plain
 * SQLite connection, so the file itself is checked too. For the refusals, a file is prepared
 * first, its bytes are read, and they are compared with the bytes after the failed Open. Any
 * connection that wrote to a file is closed before its bytes are taken.
 */
#include "server/ScoreStore.h"

#include "support/SpoiltScoreFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using quill::test::TempDir;

// Joins each row as "name:score" and keeps the order, so one comparison checks names, scores and
// ranking together.
std::vector<std::string> Names(const std::vector<StoredScore>& rows) {
  std::vector<std::string> names;
  for (const StoredScore& row : rows) {
    names.push_back(row.name + ":" + std::to_string(row.score));
  }
  return names;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScoreStore, KeepsEverySubmissionAndGivesTheBestTenEarlierFirstAmongEquals) {
  const TempDir dir;
  const std::string path = (dir / "scores.sqlite").string();
  // The inner scope destroys the first store before the same path is opened again, so the second
  // one has to find the scores in the file.
  std::string error;
  {
    auto store = ScoreStore::Open(path, error);
    ASSERT_NE(store, nullptr) << error;
    std::vector<StoredScore> top;
    ASSERT_TRUE(store->Top(top, error)) << error;
    EXPECT_TRUE(top.empty());

    std::vector<std::int64_t> ids;
    // ann and cid share 500 on purpose: ann was added first and so has to rank before cid.
    ASSERT_TRUE(store->Add({{"ann", 500}, {"bob", 900}, {"cid", 500}}, ids, error)) << error;
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    std::vector<ScoreStore::Entry> more;
    // Scores run from 100 to 111. With the three rows above that makes 15, so the best ten end at
    // p5:105, and p0 to p4 are stored but not listed.
    for (int i = 0; i < 12; ++i) {
      more.push_back({"p" + std::to_string(i), 100 + i});
    }
    ASSERT_TRUE(store->Add(more, ids, error)) << error;
    ASSERT_TRUE(store->Top(top, error)) << error;
    EXPECT_EQ(Names(top), (std::vector<std::string>{"bob:900", "ann:500", "cid:500", "p11:111", "p10:110",
                                                    "p9:109", "p8:108", "p7:107", "p6:106", "p5:105"}));
  }
  // Opened again, nothing was lost, and the file is kept with a write-ahead log.
  auto again = ScoreStore::Open(path, error);
  ASSERT_NE(again, nullptr) << error;
  std::vector<StoredScore> top;
  ASSERT_TRUE(again->Top(top, error));
  EXPECT_EQ(top.front().name, "bob");
  // A second connection, read-only, counts the rows without going through the store, whose Top
  // would show ten of them at most.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM scores", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 15) << "every submission is a row";
  sqlite3_finalize(count);
  sqlite3_stmt* mode = nullptr;
  // SQLite records write-ahead logging in the database file, so a connection that never asked for
  // it reports it as well.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(db);
}

// Files the store must not take, each left exactly as it was.
struct RefusedFileCase {
  const char* name;
  std::string contents; // the file's bytes, or
  // Null selects contents; otherwise contents is ignored and these statements run on a new
  // database.
  const char* sql;      // the statements that make it a database
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreStoreRefusedFile : public testing::TestWithParam<RefusedFileCase> {};

TEST_P(ScoreStoreRefusedFile, IsRefusedAndLeftAsItWas) {
  const TempDir dir;
  std::filesystem::path file = dir / "scores.sqlite";
  if (GetParam().sql != nullptr) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the bytes are read, so that this connection changes nothing between the two
    // readings.
    sqlite3_close(db);
  } else {
    file = dir.Write("scores.sqlite", GetParam().contents);
  }
  const std::string before = Contents(file);
  std::string error;
  EXPECT_EQ(ScoreStore::Open(file.string(), error), nullptr);
  EXPECT_FALSE(error.empty());
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes of
  // both files.
  EXPECT_TRUE(Contents(file) == before) << "the file was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScoreStoreRefusedFile,
    testing::Values(RefusedFileCase{"NotADatabase", std::string(4096, 'x'), nullptr},
                    RefusedFileCase{"LaterLayout", "", "CREATE TABLE t (x); PRAGMA user_version=7"},
                    // A path that names another program's database by mistake.
                    RefusedFileCase{"AnotherProgramsDatabase", "",
                                    "CREATE TABLE notes (x); INSERT INTO notes VALUES ('kept')"},
                    RefusedFileCase{"AnotherProgramsScoresTable", "", "CREATE TABLE scores (player, points)"},
                    // Many programs number their layouts from 1 too.
                    RefusedFileCase{"AnotherProgramsDatabaseAtLayoutOne", "",
                                    "CREATE TABLE notes (x); INSERT INTO notes VALUES ('kept');"
                                    "PRAGMA user_version=1"},
                    RefusedFileCase{
                        "AnotherProgramsScoresTableAtLayoutOne", "",
                        "CREATE TABLE scores (player, points); INSERT INTO scores VALUES ('kept', 5);"
                        "PRAGMA user_version=1"},
                    RefusedFileCase{"EmptyAtLayoutOne", "", "PRAGMA user_version=1"},
                    RefusedFileCase{"NegativeLayout", "", "CREATE TABLE t (x); PRAGMA user_version=-1"}),
    [](const testing::TestParamInfo<RefusedFileCase>& info) { return std::string(info.param.name); });

// A file of ours that the disk spoilt past its first page: taken, its next writes could
// land on pages it still uses and lose the scores there. It is refused as it is, for
// whoever mends it, and the message says why.
TEST(ScoreStore, AFileSpoiltPastItsFirstPageIsRefusedAndLeftAsItWas) {
  const TempDir dir;
  const std::filesystem::path file = dir / "scores.sqlite";
  std::string error;
  {
    auto store = ScoreStore::Open(file.string(), error);
    ASSERT_NE(store, nullptr) << error;
    std::vector<ScoreStore::Entry> entries;
    // Too many rows for one page, so the scores table has leaf pages beyond the file's first page
    // to spoil.
    for (int i = 0; i < 3000; ++i) {
      entries.push_back({"p" + std::to_string(i), i});
    }
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(store->Add(entries, ids, error)) << error;
  }
  quill::test::SpoilFirstScoresLeaf(file);
  // A fatal assertion inside a helper returns from the helper alone, so the test has to stop
  // itself here.
  ASSERT_FALSE(HasFatalFailure());
  // Read after the spoiling: the damaged bytes are the ones that must survive the refused Open.
  const std::string before = Contents(file);

  EXPECT_EQ(ScoreStore::Open(file.string(), error), nullptr);
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_TRUE(Contents(file) == before) << "the file was changed";
}

TEST(ScoreStore, AFolderThatIsNotThereIsAClearError) {
  const TempDir dir;
  std::string error;
  // SQLite creates a missing file but not a missing folder, so the open itself fails.
  EXPECT_EQ(ScoreStore::Open((dir / "missing/scores.sqlite").string(), error), nullptr);
  EXPECT_NE(error.find("unable to open"), std::string::npos) << error;
}

} // namespace
