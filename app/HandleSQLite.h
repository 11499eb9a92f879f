#pragma once
// The contacts database: a copy of the address book in one table of "kavoro.db" in the app's
// documents folder, each number with the keypad digits of its contact's name in pinyin.
//
// Instances hold no state: every instance shares one process-wide connection (opened by the
// first one, closed when the process ends), and one process-wide lock serialises its statements. The import
// runs in one transaction, one import at a time, so an interrupted import leaves the table as
// it was and two imports never duplicate rows; queries meanwhile see the rows inserted so far.
#include <map>
#include <optional>
#include <string>
#include <vector>

// A row as the queries deliver it: column name to text; NULL columns are left out.
using ContactRow = std::map<std::string, std::string>;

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
