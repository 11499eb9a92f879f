/*
 * Runs the contact table through its whole life: a vCard file is set as the address book, addNO
 * imports it and returns the number of rows, and the query methods read them back. Separate
 * HandleSQLite objects work on the same table, so a test may import through one, even on another
 * thread, and query through another. Tests that fork or move the documents path call
 * closeForTesting first, so that the next use opens the database afresh. The remaining tests cover
 * pinyin and keypad digits, refused access and failing SQL.
 */
#include "app/HandleSQLite.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "contacts_fixture.h"

namespace {

using app_test::ContactsFixture;

// Keeps the order of the rows, so comparing the result also checks how a query sorts.
std::vector<std::string> names(const std::vector<ContactRow>& rows) {
  std::vector<std::string> out;
  for (auto row : rows) out.push_back(row["name"]);
  return out;
}

class HandleSQLiteTest : public ContactsFixture {
 protected:
  void import_fixture() {
    use_address_book(std::string(SOFTPHONE_SOURCE_DIR) + "/tests/app/fixtures/contacts.vcf");
    ASSERT_EQ(HandleSQLite().addNO(), 7);
  }
  void write_book(const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // address book is pointed at the file.
    std::ofstream(dir.file("book.vcf")) << text;
    use_address_book(dir.file("book.vcf"));
  }
};

TEST_F(HandleSQLiteTest, ImportOfTheFixtureGivesTheseRowsInWalMode) {
  EXPECT_TRUE(HandleSQLite().isKong());
  import_fixture();
  HandleSQLite db;
  // "pinyin" holds the keypad digits of the full spelling and "py" those of the initials: 张三 is
  // "zhang san", 94264 and 726, with initials "zs", 97. Capitals and punctuation give no digit, so
  // O'BrienPat keeps only r-i-e-n-a-t, 743628. The two entries named by their number get "1" and
  // the index "#".
  const std::vector<ContactRow> expected = {
      {{"phone", "13912345678"}, {"name", "李四"}, {"pinyin", "5474"}, {"py", "57"}, {"pinYinIdx", "ls"}},
      {{"phone", "+86(755)88886666"}, {"name", "SmithJohn"}, {"pinyin", "6484646"}, {"py", "6484646"},
       {"pinYinIdx", "SmithJohn"}},
      {{"phone", "10086"}, {"name", "10086"}, {"pinyin", "1"}, {"py", "1"}, {"pinYinIdx", "#"}},
      {{"phone", "10010"}, {"name", "10010"}, {"pinyin", "1"}, {"py", "1"}, {"pinYinIdx", "#"}},
      {{"phone", "13600000000"}, {"name", "O'BrienPat"}, {"pinyin", "743628"}, {"py", "743628"},
       {"pinYinIdx", "O'BrienPat"}},
      {{"phone", "075512345678"}, {"name", "张三"}, {"pinyin", "94264726"}, {"py", "97"}, {"pinYinIdx", "zs"}},
      {{"phone", "13800001111"}, {"name", "王五"}, {"pinyin", "926498"}, {"py", "99"}, {"pinYinIdx", "ww"}},
  };
  EXPECT_EQ(db.QueryAll("select * from kavoro"), expected);
  EXPECT_FALSE(db.isKong());
  EXPECT_EQ(db.QueryAll("PRAGMA journal_mode").at(0).at("journal_mode"), "wal");
}

TEST_F(HandleSQLiteTest, NamedQueries) {
  import_fixture();
  HandleSQLite db;
  struct Case {
    const char* query;
    std::string digits;
    std::vector<std::string> names;
  };
  // Letters match as a prefix of either digit column: "57" finds 李四 by the initials and "547" by
  // the full spelling 5474. "%" and "_" are wildcards in an SQL LIKE pattern, yet here they find
  // nothing.
  const std::vector<Case> cases = {
      {"phone", "1391", {"李四"}},
      {"phone", "0755", {"张三"}},
      {"phone", "1", {"李四", "10086", "10010", "O'BrienPat", "王五"}},
      {"phone", "%", {}},
      {"letters", "57", {"李四"}},
      {"letters", "547", {"李四"}},
      {"letters", "74", {"O'BrienPat"}},
      {"letters", "9", {"张三", "王五"}},
      {"letters", "6484", {"SmithJohn"}},
      {"letters", "_", {}},
  };
  for (const Case& c : cases) {
    auto rows = std::string(c.query) == "phone" ? db.phonePrefixQuery(c.digits) : db.keypadLettersQuery(c.digits);
    EXPECT_EQ(names(rows), c.names) << c.query << " " << c.digits;
    for (const auto& row : rows) EXPECT_EQ(row.size(), 5u) << "whole rows";
  }
  // A name is found by the whole number only: one digit less gives no value, and a quote in the
  // argument is plain text to compare.
  EXPECT_EQ(db.nameByNumberQuery("13912345678"), "李四");
  EXPECT_EQ(db.nameByNumberQuery("1391234567"), std::nullopt);
  EXPECT_EQ(db.nameByNumberQuery("' or '1'='1"), std::nullopt);
  // The order follows pinYinIdx without regard to case: "#", "ls", "O'BrienPat", "SmithJohn",
  // "ww", "zs". A bytewise sort would put the capitals O and S ahead of "ls".
  EXPECT_EQ(names(db.allContactsQuery()),
            (std::vector<std::string>{"10086", "10010", "李四", "O'BrienPat", "SmithJohn", "王五", "张三"}));
  EXPECT_EQ(names(db.firstRowQuery()), (std::vector<std::string>{"李四"}));
}

TEST_F(HandleSQLiteTest, PinyinForms) {
  EXPECT_EQ(HandleSQLite::getPinYin(""), "zzz");
  EXPECT_EQ(HandleSQLite::getPinYin("李四"), "li si");
  EXPECT_EQ(HandleSQLite::getPY("李四"), "ls");
  EXPECT_EQ(HandleSQLite::getPY("李 四"), "l s");
  EXPECT_EQ(HandleSQLite::getPY("SmithJohn"), "SmithJohn");
  // A character beyond the Basic Multilingual Plane is two UTF-16 units: each passes through
  // unchanged and they join back into the character, which has no keypad digit.
  struct Case {
    std::string name, initials, initials_digits;
  };
  for (const Case& c : std::vector<Case>{{"😀", "😀", ""}, {"周小雨😀", "zxy😀", "999"}, {"黄𠀀", "h𠀀", "4"}}) {
    EXPECT_EQ(HandleSQLite::getPY(c.name), c.initials) << c.name;
    EXPECT_EQ(HandleSQLite::pinYinToNum(HandleSQLite::getPY(c.name)), c.initials_digits) << c.name;
  }
  EXPECT_EQ(HandleSQLite::pinYinToNum("li si"), "5474");
  // The 26 small letters give 26 digits; the blanks, capitals, digits and the Han character after
  // them add none.
  EXPECT_EQ(HandleSQLite::pinYinToNum("abcdefghijklmnopqrstuvwxyz ABC 12 中"), "22233344455566677778889999");
}

TEST_F(HandleSQLiteTest, ARareHanCharacterOrAnEmojiGivesNoKeypadDigit) {
  write_book("BEGIN:VCARD\nN:黄;𠀀\nTEL:13811112222\nEND:VCARD\n"
             "BEGIN:VCARD\nN:周;小雨😀\nTEL:13833334444\nEND:VCARD\n");
  HandleSQLite db;
  ASSERT_EQ(db.addNO(), 2);
  // The initial of 黄 is "h", key 4. "4" finds the row and "49" does not, so the rare character
  // added no digit after it.
  EXPECT_EQ(names(db.keypadLettersQuery("49")), std::vector<std::string>{});
  EXPECT_EQ(names(db.keypadLettersQuery("4")), std::vector<std::string>{"黄𠀀"});
  EXPECT_EQ(names(db.keypadLettersQuery("999")), std::vector<std::string>{"周小雨😀"});
  EXPECT_EQ(names(db.keypadLettersQuery("9999")), std::vector<std::string>{});
  EXPECT_EQ(db.nameByNumberQuery("13833334444"), "周小雨😀");
  EXPECT_EQ(db.phonePrefixQuery("1383").at(0).at("pinYinIdx"), "zxy😀");
}

TEST_F(HandleSQLiteTest, WithoutAccessTheImportGivesNothingAndEmptiesTheTable) {
  import_fixture();
  for (const char* setting : {"denied", "restricted"}) {
    platform::Settings::shared().set("addressbook.permission", setting);
    HandleSQLite db;
    EXPECT_EQ(db.addNO(), 0) << setting;
    EXPECT_TRUE(db.isKong()) << setting;
    EXPECT_TRUE(db.QueryAll("select * from kavoro").empty()) << setting;
  }
  // With no permission set, the answer to the question decides. It is removed again before the
  // second question, so that this one also starts undecided.
  platform::Settings::shared().remove("addressbook.permission");
  platform::Settings::shared().set("addressbook.answer", "deny");
  EXPECT_EQ(HandleSQLite().addNO(), 0) << "the user says no when asked";
  platform::Settings::shared().remove("addressbook.permission");
  platform::Settings::shared().set("addressbook.answer", "grant");
  use_address_book(std::string(SOFTPHONE_SOURCE_DIR) + "/tests/app/fixtures/contacts.vcf");
  EXPECT_EQ(HandleSQLite().addNO(), 7) << "the user says yes when asked";
}

TEST_F(HandleSQLiteTest, ImportsReplaceTheTableAndNeverDuplicateRows) {
  write_book(app_test::generated_vcards(500));
  HandleSQLite db;
  // Two imports of the same book run at once. If they added to each other's rows, the table would
  // hold more than 500; the join comes before the count so that both have ended.
  std::thread other([] { HandleSQLite().addNO(); });
  const int here = db.addNO();
  other.join();
  EXPECT_EQ(here, 500);
  EXPECT_EQ(db.QueryAll("select * from kavoro").size(), 500u);
  // A smaller book shows that the old rows go: 3 remain, not 503.
  write_book(app_test::generated_vcards(3));
  EXPECT_EQ(db.addNO(), 3);
  EXPECT_EQ(db.QueryAll("select * from kavoro").size(), 3u);
}

// The dial pad queries while the login screen's import runs: every answer is a set of whole rows,
// growing as the import goes on, and the import completes.
TEST_F(HandleSQLiteTest, QueriesDuringAnImportSeeWholeRowsInsertedSoFar) {
  write_book(app_test::generated_vcards(2000));
  HandleSQLite db;
  std::atomic<bool> done{false};
  int inserted = 0;
  std::thread importer([&] {
    inserted = HandleSQLite().addNO();
    done = true;
  });
  size_t last = 0;
  int queries = 0;
  while (!done) {
    auto rows = db.phonePrefixQuery("139");
    // The table starts empty and is only added to, so the count may stay the same or grow from one
    // query to the next, but never drop.
    EXPECT_GE(rows.size(), last);
    last = rows.size();
    for (const auto& row : rows) ASSERT_EQ(row.size(), 5u);
    ++queries;
  }
  importer.join();
  EXPECT_EQ(inserted, 2000);
  EXPECT_EQ(db.phonePrefixQuery("139").size(), 2000u);
  EXPECT_GT(queries, 0);
}

TEST_F(HandleSQLiteTest, AnImportKilledHalfWayLeavesTheTableAsItWas) {
  import_fixture();
  write_book(app_test::generated_vcards(20000));
  // An SQLite connection must not be carried across a fork, so it is closed first and each process
  // opens its own.
  HandleSQLite::closeForTesting();
  pid_t child = fork();
  if (child == 0) {
    HandleSQLite().addNO();
    _exit(0);
  }
  // The kill may land before, during or after the import, depending on the machine's speed. That
  // is why both 7 and 20000 rows are accepted below, and nothing between them.
  usleep(150 * 1000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const size_t rows = HandleSQLite().QueryAll("select * from kavoro").size();
  EXPECT_TRUE(rows == 7 || rows == 20000) << rows << " rows: a half import became visible";
}

// After a normal run the database file alone holds the table: the write-ahead log was folded
// back in when the process ended.
TEST_F(HandleSQLiteTest, TheProcessEndClosesTheDatabaseIntoItsFile) {
  HandleSQLite::closeForTesting();
  pid_t child = fork();
  if (child == 0) {
    use_address_book(std::string(SOFTPHONE_SOURCE_DIR) + "/tests/app/fixtures/contacts.vcf");
    // std::exit runs the destructors of static objects and the atexit handlers, which _exit would
    // skip; the closing under test happens there.
    std::exit(HandleSQLite().addNO() == 7 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Checked before this process opens the database again, since opening it in WAL mode could
  // create the log anew.
  EXPECT_FALSE(std::filesystem::exists(database_file() + "-wal"));
  testing_support::TempDir elsewhere{"contacts-copy"};
  // Only the main file is copied, so the seven rows read from the new folder cannot come from a
  // log left behind.
  std::filesystem::copy_file(database_file(), elsewhere.file("kavoro.db"));
  platform::Settings::shared().set("app.documentsPath", elsewhere.path());
  EXPECT_EQ(HandleSQLite().allContactsQuery().size(), 7u);
}

// A row reads as a dictionary: NULL columns are left out, a missing one reads empty or throws.
TEST_F(HandleSQLiteTest, RowsLeaveOutNullColumns) {
  // The NULL name is left out of the row, while the empty py stays as an empty string.
  const std::vector<ContactRow> rows = HandleSQLite().QueryAll("select ? as phone, null as name, '' as py", {"10086"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (ContactRow{{"py", ""}, {"phone", "10086"}})) << "any order of the same columns";
  EXPECT_NE(rows[0], (ContactRow{{"phone", "10086"}, {"py", "x"}}));
  EXPECT_EQ(rows[0]["phone"], "10086");
  EXPECT_EQ(rows[0]["name"], "");
  EXPECT_THROW(rows[0].at("name"), std::out_of_range);
}

TEST_F(HandleSQLiteTest, FailingStatementsReportAndQueriesGiveNothing) {
  HandleSQLite db;
  EXPECT_FALSE(db.createDB()) << "the table exists already";
  EXPECT_FALSE(db.cmd("delete from no_such_table"));
  EXPECT_TRUE(db.QueryAll("select * from no_such_table").empty());
  EXPECT_TRUE(db.DelNo());
}

TEST_F(HandleSQLiteTest, AnUnopenableFileLeavesAnUnusableConnection) {
  // Closing makes the next object open the new path, where no folder can be created because /proc
  // is not an ordinary file system.
  HandleSQLite::closeForTesting();
  platform::Settings::shared().set("app.documentsPath", "/proc/kavoro-no-such-folder");
  HandleSQLite db;
  EXPECT_FALSE(db.cmd("delete from kavoro"));
  EXPECT_TRUE(db.QueryAll("select * from kavoro").empty());
  EXPECT_EQ(db.addNO(), 0);
}

}  // namespace
