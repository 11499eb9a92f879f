#include "app/HandleSQLite.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <sqlite3.h>

#include "app/AddressBookNumbers.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/settings.h"

namespace {

std::mutex db_mutex;          // serialises every statement on the connection
sqlite3* db = nullptr;        // guarded by db_mutex
bool open_attempted = false;  // guarded by db_mutex

// The columns have no declared type, so SQLite stores the bound text unconverted and a number
// keeps its leading zeros. Nothing is unique: one phone may stand in several rows.
constexpr const char* kCreate = "create table kavoro (phone,name,pinyin,py,pinYinIdx)";

// Takes no lock itself: db_mutex is not recursive, so locking it here again would hang or worse.
bool run_locked(const std::string& sql) {
  if (!db) return false;
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::printf("err:%s\n", message ? message : "");
  std::fflush(stdout);
  sqlite3_free(message);
  return false;
}

void close_locked() {
  // The last connection to close folds the write-ahead log back into the file.
  if (db) sqlite3_close(db);
  db = nullptr;
}

// A normal end of the process leaves kavoro.db alone holding the table. A background import
// still running then finds the connection gone and its transaction rolled back.
void close_at_exit() {
  std::lock_guard lock(db_mutex);
  close_locked();
}

void open_locked() {
  open_attempted = true;
  static const bool closes_at_exit = std::atexit(close_at_exit) == 0;
  (void)closes_at_exit;
  const std::string folder = HandleSQLite::databasePath();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + "/kavoro.db";
  // db_mutex serialises every use of the connection, so SQLite's own lock around each call
  // (a tenth of a wide query's time) is left out.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    db = nullptr;
    std::printf("openDB shi bai\n");
    std::fflush(stdout);
    return;
  }
  run_locked("PRAGMA journal_mode=WAL;");
  run_locked(kCreate);  // fails harmlessly once the table exists
}

// LIKE "begins with": the text's own wildcards are escaped.
std::string prefix_pattern(const std::string& text) {
  // "1_0" becomes "1\_0%". Empty text gives "%", which matches every value but NULL. The query
  // must name the backslash in its escape clause.
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

const std::string* ContactRow::find(std::string_view name) const {
  for (const Column& column : columns_)
    if (column.first == name) return &column.second;
  return nullptr;
}

const std::string& ContactRow::operator[](std::string_view name) const {
  static const std::string kNone;
  const std::string* text = find(name);
  return text ? *text : kNone;
}

const std::string& ContactRow::at(std::string_view name) const {
  if (const std::string* text = find(name)) return *text;
  throw std::out_of_range("no column " + std::string(name));
}

bool ContactRow::operator==(const ContactRow& other) const {
  if (size() != other.size()) return false;
  for (const Column& column : columns_) {
    const std::string* text = other.find(column.first);
    if (!text || *text != column.second) return false;
  }
  return true;
}

HandleSQLite::HandleSQLite() {
  std::lock_guard lock(db_mutex);
  if (!open_attempted) open_locked();
}

std::string HandleSQLite::databasePath() {
  const std::string folder = platform::Settings::shared().get("app.documentsPath");
  return folder.empty() ? platform::app_data_folder() + "/Documents" : folder;
}

void HandleSQLite::closeForTesting() {
  std::lock_guard lock(db_mutex);
  close_locked();
  open_attempted = false;
}

std::vector<ContactRow> HandleSQLite::QueryAll(const std::string& sql, const std::vector<std::string>& params) {
  std::vector<ContactRow> rows;
  std::lock_guard lock(db_mutex);
  if (!db) return rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return rows;
  }
  for (size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  const int count = sqlite3_column_count(statement);
  // Copies: stepping may prepare the statement again, which frees SQLite's own texts.
  std::vector<std::string> names;
  for (int c = 0; c < count; ++c) names.emplace_back(sqlite3_column_name(statement, c));
  while (sqlite3_step(statement) == SQLITE_ROW) {
    ContactRow& row = rows.emplace_back();
    row.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      const auto bytes = static_cast<size_t>(sqlite3_column_bytes(statement, c));
      if (text) row.add(names[static_cast<size_t>(c)], std::string_view(text, bytes));
    }
  }
  sqlite3_finalize(statement);
  return rows;
}

bool HandleSQLite::cmd(const std::string& sql) {
  std::lock_guard lock(db_mutex);
  return run_locked(sql);
}

bool HandleSQLite::createDB() { return cmd(kCreate); }
bool HandleSQLite::DelNo() { return cmd("delete from kavoro"); }
bool HandleSQLite::isKong() { return firstRowQuery().empty(); }

std::vector<ContactRow> HandleSQLite::phonePrefixQuery(const std::string& digits) {
  return QueryAll("select * from kavoro where phone like ? escape '\\'", {prefix_pattern(digits)});
}

// One bound value serves both places of ?1. A name read as "zhang wei" has pinyin "94264934" and
// py "99", so "942" finds it by the first and "99" by the second.
std::vector<ContactRow> HandleSQLite::keypadLettersQuery(const std::string& digits) {
  const std::string pattern = prefix_pattern(digits);
  return QueryAll("select * from kavoro where py like ?1 escape '\\' or pinyin like ?1 escape '\\' order by py",
                  {pattern});
}

std::optional<std::string> HandleSQLite::nameByNumberQuery(const std::string& number) {
  auto rows = QueryAll("select * from kavoro where phone = ?", {number});
  if (rows.empty()) return std::nullopt;
  // A row whose name is NULL gives an empty string; nullopt means that no row has the number. The
  // match is exact, so the number must be in the stored form, without dashes and blanks.
  return rows.front()["name"];
}

std::vector<ContactRow> HandleSQLite::allContactsQuery() {
  return QueryAll("select * from kavoro order by pinYinIdx collate nocase");
}

// In an emptied table SQLite numbers rows from 1 again, so this finds the first row of an import.
std::vector<ContactRow> HandleSQLite::firstRowQuery() { return QueryAll("select * from kavoro where rowid < 2"); }

namespace {

// The table rows of the book's numbers, in order.
std::vector<std::vector<std::string>> rows_of(const std::vector<AddressBookNumber>& numbers) {
  std::vector<std::vector<std::string>> rows;
  for (const AddressBookNumber& number : numbers) {
    const std::string phone = withoutDashesAndBlanks(number.phone);
    if (number.name.empty()) {
      rows.push_back({phone, phone, "1", "1", "#"});
      continue;
    }
    const std::string initials = HandleSQLite::getPY(number.name);
    rows.push_back({phone, number.name, HandleSQLite::pinYinToNum(HandleSQLite::getPinYin(number.name)),
                    HandleSQLite::pinYinToNum(initials), initials});
  }
  return rows;
}

bool insert_locked(const std::vector<std::string>& row) {
  if (!db) return false;
  sqlite3_stmt* statement = nullptr;
  bool ok = sqlite3_prepare_v2(db, "insert into kavoro values (?,?,?,?,?)", -1, &statement, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < row.size(); ++i)
    ok = sqlite3_bind_text(statement, static_cast<int>(i + 1), row[i].c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
  ok = ok && sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_finalize(statement);
  return ok;
}

}  // namespace

int HandleSQLite::addNO() {
  // One import at a time: a second one waits, then replaces the table again.
  static std::mutex import_mutex;
  std::lock_guard one_at_a_time(import_mutex);
  std::vector<AddressBookNumber> numbers;
  if (readAddressBookNumbers(numbers) != AddressBookReading::Read) {
    DelNo();
    return 0;
  }
  const std::vector<std::vector<std::string>> rows = rows_of(numbers);
  {
    std::lock_guard lock(db_mutex);
    if (!run_locked("begin immediate")) return 0;
    run_locked("delete from kavoro");
  }
  // The lock is let go between rows so that the dial pad's queries go on meanwhile; they share
  // the connection and so see the rows inserted so far.
  int inserted = 0;
  for (const auto& row : rows) {
    std::lock_guard lock(db_mutex);
    if (insert_locked(row)) ++inserted;
  }
  std::lock_guard lock(db_mutex);
  if (!run_locked("commit")) {
    run_locked("rollback");
    return 0;
  }
  return inserted;
}
