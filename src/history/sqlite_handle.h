#pragma once
// A thin owner of one SQLite connection and its statements. Every failure is a
// std::runtime_error carrying SQLite's message; values are always bound, never spliced.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bind(int index, const std::string& text);
  void bind(int index, std::int64_t value);
  void bind_null(int index);
  void bind(int index, const std::optional<std::string>& text);
  // True while a row is available.
  bool step();
  void reset();

  bool is_null(int col) const;
  std::string text(int col) const;
  std::int64_t integer(int col) const;
  std::string column_name(int col) const;
  int column_count() const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb {
 public:
  // read_only opens read-write (without creating) when a -journal or -wal file
  // lies beside the database, so that a write cut short is rolled back first.
  enum class Mode { read_only, read_write_create };
  SqliteDb(const std::filesystem::path& path, Mode mode);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(const std::string& sql);
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace corvane
