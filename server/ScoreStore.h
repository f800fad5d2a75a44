#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A score as the table keeps it: every submission is a row of its own.
struct StoredScore {
  std::int64_t id = 0; // in the order the submissions were committed
  std::string name;
  std::int32_t score = 0;
};

// The service's scores in one SQLite file, in WAL mode with full synchronisation, so a
// score is on the disk once Add returns and a killed service loses none of them.
class ScoreStore {
public:
  // Opens the file, making it with its table when it is missing. Refuses a file that is
  // not a database, one a later service laid out, another program's database, or a
  // damaged one, and changes nothing in it.
  static std::unique_ptr<ScoreStore> Open(const std::string& path, std::string& error);
  ~ScoreStore();
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  struct Entry {
    std::string name;
    std::int32_t score = 0;
  };
  // Adds the entries in one transaction, committed when it returns true; `ids` are theirs
  // in order. False with nothing added, and why. Both this and Top refuse once the file
  // was deleted or replaced under the service: what it still holds open is then no
  // table at its path, and would vanish with everything added to it.
  bool Add(const std::vector<Entry>& entries, std::vector<std::int64_t>& ids, std::string& error);
  // As Add, then the best ten with the entries among them, in the same transaction: the
  // entries are committed only once the table was read for their answers, so a score is
  // never kept for a player who is told it was not.
  bool AddThenTop(const std::vector<Entry>& entries, std::vector<std::int64_t>& ids,
                  std::vector<StoredScore>& rows, std::string& error);
  // The best ten, best first; among equal scores the earlier first.
  bool Top(std::vector<StoredScore>& rows, std::string& error);

private:
  ScoreStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool Prepare(std::string& error);
  bool StillAtItsPath(std::string& error);
  bool Write(const std::vector<Entry>& entries, std::vector<std::int64_t>& ids,
             std::vector<StoredScore>* rows, std::string& error);
  bool ReadTop(std::vector<StoredScore>& rows, std::string& error);

  sqlite3* db_ = nullptr;
  const std::string path_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* top_ = nullptr;
};
