#pragma once
// The contacts database: a copy of the address book in one table of "kavoro.db" in the app's
// documents folder, each number with the keypad digits of its contact's name in pinyin.
//
// Instances hold no state: every instance shares one process-wide connection (opened by the
// first one, closed when the process ends), and one process-wide lock serialises its statements.
// The import runs in one transaction, one import at a time, so an interrupted import leaves the
// table as it was and two imports never duplicate rows; queries meanwhile see the rows inserted
// so far.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A row as the queries deliver it, read as a dictionary of column name to text: row["name"],
// row.at("name"). NULL columns are left out. The columns are kept in the statement's order in
// one small vector, which costs a query far less than a tree of nodes per row.
class ContactRow {
 public:
  using Column = std::pair<std::string, std::string>;

  ContactRow() = default;
  ContactRow(std::initializer_list<Column> columns) : columns_(columns) {}

  void reserve(size_t columns) { columns_.reserve(columns); }
  void add(std::string_view name, std::string_view text) { columns_.emplace_back(name, text); }
  // The column's text; empty when the row has no such column.
  const std::string& operator[](std::string_view name) const;
  // The column's text; std::out_of_range when the row has no such column.
  const std::string& at(std::string_view name) const;
  size_t size() const { return columns_.size(); }
  // The columns, name and text, in the statement's order.
  std::vector<Column>::const_iterator begin() const { return columns_.begin(); }
  std::vector<Column>::const_iterator end() const { return columns_.end(); }
  // The same columns with the same texts, in any order.
  bool operator==(const ContactRow& other) const;

 private:
  const std::string* find(std::string_view name) const;

  std::vector<Column> columns_;
};

class HandleSQLite {
 public:
  HandleSQLite();

  // One statement with its parameters bound as text; empty when it cannot be prepared.
  std::vector<ContactRow> QueryAll(const std::string& sql, const std::vector<std::string>& params = {});
  // One statement; false (printing "err:" and SQLite's message) when it did not run.
  bool cmd(const std::string& sql);
  bool createDB();
  bool DelNo();
  bool isKong();
  // Replaces the table by the address book; the number of rows inserted.
  int addNO();

  // The named queries of the screens.
  std::vector<ContactRow> phonePrefixQuery(const std::string& digits);
  std::vector<ContactRow> keypadLettersQuery(const std::string& digits);
  std::optional<std::string> nameByNumberQuery(const std::string& number);
  std::vector<ContactRow> allContactsQuery();
  std::vector<ContactRow> firstRowQuery();

  static std::string getPinYin(const std::string& text);
  static std::string getPY(const std::string& text);
  static std::string pinYinToNum(const std::string& text);

  // The documents folder: the setting "app.documentsPath", else the app's XDG data folder.
  static std::string databasePath();
  // Tests: closes the shared connection; the next instance opens the file again.
  static void closeForTesting();
};
