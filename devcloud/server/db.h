// SQLite access of the development cloud: one connection shared by all request threads, every
// statement prepared with bound parameters (no SQL is ever built from request text).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace devcloud {

// A failed statement: a broken database or a fault in our own SQL, never a request error.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One bound parameter or one column value.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}

  [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  [[nodiscard]] std::string text() const;     // numbers as text, null as ""
  [[nodiscard]] std::int64_t integer() const;  // null and text as 0 unless the text is a number
  [[nodiscard]] double real() const;
  [[nodiscard]] const std::variant<std::monostate, std::int64_t, double, std::string>& raw() const { return v_; }

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

// One result row; columns by name as the SELECT names them.
class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
      : names_(std::move(names)), values_(std::move(values)) {}
  [[nodiscard]] const Value& at(std::string_view column) const;
  [[nodiscard]] std::string text(std::string_view column) const { return at(column).text(); }
  [[nodiscard]] std::int64_t integer(std::string_view column) const { return at(column).integer(); }
  [[nodiscard]] double real(std::string_view column) const { return at(column).real(); }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

class Db {
 public:
  // Opens (creating) the file, or an in-memory database for ":memory:".
  static std::unique_ptr<Db> open(const std::string& path, std::string* error);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs one statement with its parameters bound in order and returns its rows.
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {});
  // The first row, if any.
  std::optional<Row> queryOne(std::string_view sql, const std::vector<Value>& params = {});
  // Runs one statement and returns the number of rows it changed.
  std::int64_t run(std::string_view sql, const std::vector<Value>& params = {});
  [[nodiscard]] std::int64_t lastInsertId();
  // Several statements without parameters (the schema).
  void script(std::string_view sql);

  // Lets the threads that wait for the connection have it before the caller goes on: a long
  // background write in short transactions calls this between two of them, so requests are not
  // starved by a thread that takes the connection again at once. Not to be called inside a
  // transaction.
  void yieldToWaiting();

  // Statements that must see and leave a consistent state run inside one of these: it holds the
  // connection for the calling thread and rolls back unless committed. One opened inside another
  // is a savepoint of the outer one.
  class Transaction {
   public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

   private:
    Db& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
  };

 private:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  // The connection for the calling thread, counted as waiting until it has it.
  std::unique_lock<std::recursive_mutex> hold();

  sqlite3* handle_;
  std::recursive_mutex mu_;
  std::atomic<int> waiting_{0};
  int depth_ = 0;  // open transactions of the thread holding mu_
};

// Escapes % _ and \ for a LIKE pattern written with ESCAPE '\'.
[[nodiscard]] std::string likeEscape(std::string_view text);
// A LIKE pattern (ESCAPE '\') for texts that contain `text`.
[[nodiscard]] std::string likeContaining(std::string_view text);

}  // namespace devcloud
