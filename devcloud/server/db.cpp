/*
 * Wraps one SQLite connection behind a recursive mutex that query, run, script and Transaction
 * each take through hold(). hold() counts waiting threads, so yieldToWaiting can let them in
 * between a background writer's transactions. Results come back as Rows that share one list of
 * column names and hold Values converted from SQLite's storage classes. Because the mutex is
 * recursive, a thread inside a Transaction can issue further statements, and run can call query,
 * without deadlocking.
 */
#include "devcloud/server/db.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <thread>

namespace devcloud {

std::string Value::text() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
  // std::to_string prints six decimals, so 2.5 becomes "2.500000".
  if (auto* d = std::get_if<double>(&v_)) return std::to_string(*d);
  return {};
}

std::int64_t Value::integer() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  // A real is truncated toward zero: 2.9 gives 2.
  if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
  if (auto* s = std::get_if<std::string>(&v_)) {
    std::int64_t out = 0;
    // from_chars reads leading digits only: "12ab" gives 12, while "ab" or " 12" leaves 0.
    std::from_chars(s->data(), s->data() + s->size(), out);
    return out;
  }
  return 0;
}

double Value::real() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&v_)) return std::strtod(s->c_str(), nullptr);
  return 0;
}

// Searches the names linearly. An unknown column throws DbError, which PathHandler turns into a
// 500.
const Value& Row::at(std::string_view column) const {
  for (std::size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == column) return values_[i];
  }
  throw DbError("no column " + std::string(column) + " in the result");
}

std::unique_ptr<Db> Db::open(const std::string& path, std::string* error) {
  sqlite3* handle = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
    if (error) *error = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    return nullptr;
  }
  // Waits up to 5000 ms on a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(handle, 5000);
  std::unique_ptr<Db> db(new Db(handle));
  try {
    db->script("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  } catch (const DbError& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  return db;
}

Db::~Db() { sqlite3_close(handle_); }

namespace {

// A prepared statement that finalizes itself.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

void bindAll(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Value>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    const auto& raw = params[i].raw();
    int rc = SQLITE_OK;
    if (auto* s = std::get_if<std::string>(&raw)) {
      // Parameters are 1-based. SQLITE_TRANSIENT makes SQLite copy the text, so the Value need not
      // outlive the step.
      rc = sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (auto* n = std::get_if<std::int64_t>(&raw)) {
      rc = sqlite3_bind_int64(stmt, at, *n);
    } else if (auto* d = std::get_if<double>(&raw)) {
      rc = sqlite3_bind_double(stmt, at, *d);
    } else {
      rc = sqlite3_bind_null(stmt, at);
    }
    if (rc != SQLITE_OK) throw DbError(std::string("bind: ") + sqlite3_errmsg(db));
  }
}

Value columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return Value(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
      return Value();
    default: {
      // Text and blob columns both come back as a string of the reported byte count.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return Value(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
  }
}

}  // namespace

std::unique_lock<std::recursive_mutex> Db::hold() {
  // The count rises before blocking and falls once the lock is taken, so it counts only threads
  // still waiting.
  ++waiting_;
  std::unique_lock lock(mu_);
  --waiting_;
  return lock;
}

void Db::yieldToWaiting() {
  // A waiter counts itself before it blocks, so once the count is zero each has had its turn. A
  // waiter behind another thread's long transaction may take a while: no spinning meanwhile.
  for (int turns = 0; waiting_.load() > 0; ++turns) {
    if (turns < 100) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

std::vector<Row> Db::query(std::string_view sql, const std::vector<Value>& params) {
  auto lock = hold();
  Statement st;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &st.stmt, nullptr) != SQLITE_OK) {
    throw DbError(std::string("prepare: ") + sqlite3_errmsg(handle_) + " in: " + std::string(sql));
  }
  bindAll(handle_, st.stmt, params);
  const int columns = sqlite3_column_count(st.stmt);
  auto names = std::make_shared<std::vector<std::string>>();
  // One shared name list serves every row of this result.
  for (int i = 0; i < columns; ++i) names->emplace_back(sqlite3_column_name(st.stmt, i));
  std::vector<Row> rows;
  for (;;) {
    const int rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw DbError(std::string("step: ") + sqlite3_errmsg(handle_));
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) values.push_back(columnValue(st.stmt, i));
    rows.emplace_back(names, std::move(values));
  }
  return rows;
}

std::optional<Row> Db::queryOne(std::string_view sql, const std::vector<Value>& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::int64_t Db::run(std::string_view sql, const std::vector<Value>& params) {
  // Holding the lock across query and the change count keeps another thread's statement from
  // changing that count in between.
  auto lock = hold();
  query(sql, params);
  return sqlite3_changes64(handle_);
}

std::int64_t Db::lastInsertId() {
  auto lock = hold();
  return sqlite3_last_insert_rowid(handle_);
}

void Db::script(std::string_view sql) {
  auto lock = hold();
  char* message = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string what = message ? message : "unknown error";
    sqlite3_free(message);
    throw DbError("script: " + what);
  }
}

Db::Transaction::Transaction(Db& db) : db_(db), lock_(db.hold()) {
  // lock_'s initializer has already taken the lock, so depth_ belongs to this thread here. Only
  // the outermost level begins a real transaction, and IMMEDIATE takes the write lock at once.
  db_.script(db_.depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
  ++db_.depth_;
}

Db::Transaction::~Transaction() {
  if (!done_) {
    try {
      // Depth 1 undoes the whole transaction; deeper levels roll back to the savepoint and then
      // release it, so the outer level can go on.
      db_.script(db_.depth_ == 1 ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested");
    } catch (const DbError&) {
      // Nothing more to undo: SQLite has already rolled back after the failure.
    }
  }
  // depth_ falls whether the transaction was committed or rolled back. lock_ is released only
  // after this body, when members are destroyed.
  --db_.depth_;
}

void Db::Transaction::commit() {
  db_.script(db_.depth_ == 1 ? "COMMIT" : "RELEASE nested");
  done_ = true;
}

// "50%_off" becomes "50\%\_off".
std::string likeEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string likeContaining(std::string_view text) {
  std::string out = "%";
  out += likeEscape(text);
  out += '%';
  return out;
}

}  // namespace devcloud
