#include "server/ScoreStore.h"

#include "flow/highscores/HighScoreTypes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The layout this service writes; a file of a later one is left alone.
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS scores ("
                                "  id INTEGER PRIMARY KEY,"
                                "  name TEXT NOT NULL,"
                                "  score INTEGER NOT NULL);"
                                "CREATE INDEX IF NOT EXISTS scores_best ON scores (score DESC, id);";

// What a file of this layout holds besides its scores table: SQLite's own tables only.
constexpr const char* kOtherTables = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name <> 'scores' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
// The scores table's columns as "name type primary-key-position", in order.
constexpr const char* kScoreColumns = "SELECT ifnull(group_concat(c, ','), '') FROM (SELECT name || ' ' || "
                                      "type || ' ' || pk AS c FROM pragma_table_info('scores') ORDER BY cid)";
constexpr const char* kOurScoreColumns = "id INTEGER 1,name TEXT 0,score INTEGER 0";

std::string Why(sqlite3* db) {
  return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error = message != nullptr ? message : Why(db);
    sqlite3_free(message);
    return false;
  }
  return true;
}

// One value of a statement that gives one row.
bool QueryText(sqlite3* db, const char* sql, std::string& value, std::string& error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    error = Why(db);
    return false;
  }
  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else {
    error = Why(db);
  }
  sqlite3_finalize(statement);
  return step == SQLITE_ROW;
}

} // namespace

std::unique_ptr<ScoreStore> ScoreStore::Open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = Why(db);
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<ScoreStore> store(new ScoreStore(db, path));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  std::string version;
  if (!QueryText(db, "PRAGMA user_version", version, error)) {
    return nullptr; // not a database, or not readable
  }
  const long layout = std::strtol(version.c_str(), nullptr, 10);
  if (layout > kSchemaVersion) {
    error = "laid out by a later score service (version " + version + ")";
    return nullptr;
  }
  // Every file this service lays out says so in the same transaction as its table, so
  // tables under no layout are another program's, and so is a layout number without our
  // table and only it: many programs number their layouts from 1 too. Taking another's
  // would add our table beside its own and switch the file's journal.
  std::string tables;
  std::string columns;
  std::string unread; // why the file could not be looked into, when it could not
  const bool ours = layout == 0
                        ? QueryText(db, "SELECT count(*) FROM sqlite_master", tables, unread) && tables == "0"
                        : layout == kSchemaVersion && QueryText(db, kOtherTables, tables, unread) &&
                              tables == "0" && QueryText(db, kScoreColumns, columns, unread) &&
                              columns == kOurScoreColumns;
  if (!ours) {
    error = unread.empty() ? "a database of another program, not a score table" : unread;
    return nullptr;
  }
  // A page spoilt past the first is only met when it is read, and a spoilt free list
  // would have the next scores written over pages still in use: the whole file is
  // looked at before anything is written to it, and a damaged one is left for repair.
  std::string check;
  if (!QueryText(db, "PRAGMA quick_check(1)", check, error)) {
    error = "damaged, and left as it is: " + error;
    return nullptr;
  }
  if (check != "ok") {
    std::replace(check.begin(), check.end(), '\n', ' '); // one line of the log
    error = "damaged, and left as it is: " + check;
    return nullptr;
  }
  std::string mode;
  if (!QueryText(db, "PRAGMA journal_mode=WAL", mode, error)) {
    return nullptr;
  }
  if (mode != "wal") {
    error = "cannot keep a write-ahead log (journal mode " + mode + ")";
    return nullptr;
  }
  if (!Exec(db, "PRAGMA synchronous=FULL", error) || !Exec(db, "BEGIN IMMEDIATE", error)) {
    return nullptr;
  }
  if (!Exec(db, kSchema, error) ||
      !Exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), error) ||
      !Exec(db, "COMMIT", error)) {
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    return nullptr;
  }
  if (!store->Prepare(error)) {
    return nullptr;
  }
  return store;
}

ScoreStore::~ScoreStore() {
  sqlite3_finalize(insert_);
  sqlite3_finalize(top_);
  sqlite3_close(db_);
}

bool ScoreStore::Prepare(std::string& error) {
  const std::string top =
      "SELECT id, name, score FROM scores ORDER BY score DESC, id LIMIT " + std::to_string(kHighScoreRows);
  if (sqlite3_prepare_v2(db_, "INSERT INTO scores (name, score) VALUES (?1, ?2)", -1, &insert_, nullptr) !=
          SQLITE_OK ||
      sqlite3_prepare_v2(db_, top.c_str(), -1, &top_, nullptr) != SQLITE_OK) {
    error = Why(db_);
    return false;
  }
  return true;
}

bool ScoreStore::StillAtItsPath(std::string& error) {
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
    error = Why(db_);
    return false;
  }
  if (moved != 0) {
    error = path_ + " was deleted or replaced while the service held it open; start the service again to "
                    "serve the file now at that path";
    return false;
  }
  return true;
}

bool ScoreStore::Add(const std::vector<Entry>& entries, std::vector<std::int64_t>& ids, std::string& error) {
  return Write(entries, ids, nullptr, error);
}

bool ScoreStore::AddThenTop(const std::vector<Entry>& entries, std::vector<std::int64_t>& ids,
                            std::vector<StoredScore>& rows, std::string& error) {
  return Write(entries, ids, &rows, error);
}

bool ScoreStore::Write(const std::vector<Entry>& entries, std::vector<std::int64_t>& ids,
                       std::vector<StoredScore>* rows, std::string& error) {
  ids.clear();
  if (rows != nullptr) {
    rows->clear();
  }
  if (entries.empty()) {
    return rows == nullptr || Top(*rows, error);
  }
  if (!StillAtItsPath(error)) {
    return false;
  }
  if (!Exec(db_, "BEGIN IMMEDIATE", error)) {
    return false;
  }
  const auto giveUp = [&] {
    std::string ignored;
    Exec(db_, "ROLLBACK", ignored);
    ids.clear();
    if (rows != nullptr) {
      rows->clear();
    }
    return false;
  };
  for (const Entry& entry : entries) {
    sqlite3_bind_text(insert_, 1, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 2, entry.score);
    const int step = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (step != SQLITE_DONE) {
      error = Why(db_);
      return giveUp();
    }
    ids.push_back(sqlite3_last_insert_rowid(db_));
  }
  if (rows != nullptr && !ReadTop(*rows, error)) {
    return giveUp();
  }
  if (!Exec(db_, "COMMIT", error)) {
    return giveUp();
  }
  return true;
}

bool ScoreStore::Top(std::vector<StoredScore>& rows, std::string& error) {
  rows.clear();
  return StillAtItsPath(error) && ReadTop(rows, error);
}

bool ScoreStore::ReadTop(std::vector<StoredScore>& rows, std::string& error) {
  rows.clear();
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(top_)) == SQLITE_ROW) {
    StoredScore row;
    row.id = sqlite3_column_int64(top_, 0);
    const unsigned char* name = sqlite3_column_text(top_, 1);
    row.name = name != nullptr ? reinterpret_cast<const char*>(name) : "";
    row.score = sqlite3_column_int(top_, 2);
    rows.push_back(std::move(row));
  }
  sqlite3_reset(top_);
  if (step != SQLITE_DONE) {
    error = Why(db_);
    rows.clear();
    return false;
  }
  return true;
}
