/*
 * Feeds card text straight to `parse_vcards`, then drives an `AddressBook` through platform
 * settings that name its file, its permission and the answer to an access request. The parser
 * tests compare names, numbers and logged lines. The book tests share process-wide settings, so
 * each one sets what it needs and the fixture's teardown removes the three keys. Access has to be
 * granted before the book gives a list.
 */
#include "platform/addressbook/address_book.h"

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "testing/support/peer_process.h"

namespace {

using namespace platform::addressbook;

TEST(VcardReader, NamesAndNumbersOfEachCard) {
  // The text mixes CRLF and LF line ends, upper and lower case markers, and a `TEL` between cards
  // that must belong to nobody.
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nTEL;TYPE=CELL:139-1234-5678\r\n"
      "item2.TEL:+86 755\r\n 8888 6666\r\nEND:VCARD\r\n"
      "begin:vcard\nn:O\\;Brien\\,Jr;Pat\nend:vcard\n"
      "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=E6=9D=8E;=E5=9B=\n=9B\nTEL:1\nEND:VCARD\n"
      "BEGIN:VCARD\nTEL;VALUE=uri:tel:+8613800001111\nEND:VCARD\n"
      "TEL:outside-a-card\n"
      "BEGIN:VCARD\nN:Unfinished;Card\n";
  const std::vector<Person> people = parse_vcards(text);
  ASSERT_EQ(people.size(), 5u);
  EXPECT_EQ(people[0].last_name, "Smith");
  EXPECT_EQ(people[0].first_name, "John");
  // The group prefix `item2.` is ignored. A folded line loses its break and the one space after
  // it, so `+86 755` and `8888 6666` join without a gap.
  EXPECT_EQ(people[0].phones, (std::vector<std::string>{"139-1234-5678", "+86 7558888 6666"}));
  EXPECT_EQ(people[1].last_name, "O;Brien,Jr");
  EXPECT_TRUE(people[1].phones.empty());
  EXPECT_EQ(people[2].last_name, "李");
  // The `=` at the line's end is a quoted-printable soft break: `=E5=9B` and `=9B` join into the
  // three UTF-8 bytes of 四.
  EXPECT_EQ(people[2].first_name, "四");
  EXPECT_EQ(people[3].last_name, "");
  EXPECT_EQ(people[3].phones, (std::vector<std::string>{"+8613800001111"}));
  EXPECT_EQ(people[4].last_name, "Unfinished") << "the last card, cut short, is read as it stands";
}

// The same card in the encodings exports come in, each read whole or refused with a reason.
TEST(VcardReader, EncodingsAndCardsCutShort) {
  std::vector<std::string> logged;
  platform::log_set_sink([&](platform::LogLevel, const std::string& line) { logged.push_back(line); });
  const std::string card = "BEGIN:VCARD\r\nN:李;四\r\nTEL:139 1234 5678\r\nEND:VCARD\r\n";
  auto utf16 = [&](bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    // 李 U+674E, 四 U+56DB; everything else ASCII.
    for (char16_t u : std::u16string(u"BEGIN:VCARD\r\nN:李;四\r\nTEL:139 1234 5678\r\nEND:VCARD\r\n")) {
      const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
      // The two-char list keeps zero bytes, which a C string would end at. 李 becomes 67 4E
      // big-endian and 4E 67 little-endian.
      out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    size_t people;
    size_t log_lines;
  };
  // Each row gives the people expected and the lines logged. A cut-short card still yields its
  // person but logs one line; UTF-16 without its mark yields nobody and logs one.
  const std::vector<Case> cases = {
      {"UTF-8", card, 1, 0},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + card, 1, 0},
      {"UTF-16 little-endian", utf16(false), 1, 0},
      {"UTF-16 big-endian", utf16(true), 1, 0},
      {"UTF-16 without a mark", utf16(false).substr(2), 0, 1},
      {"no END:VCARD before the next card", "BEGIN:VCARD\nN:李;四\nTEL:139 1234 5678\n" + card, 2, 1},
      {"no END:VCARD at the end", card.substr(0, card.find("END:")), 1, 1},
  };
  for (const Case& c : cases) {
    logged.clear();
    const std::vector<Person> people = parse_vcards(c.bytes);
    ASSERT_EQ(people.size(), c.people) << c.what;
    EXPECT_EQ(logged.size(), c.log_lines) << c.what;
    for (const Person& person : people) {
      EXPECT_EQ(person.last_name + person.first_name, "李四") << c.what;
      EXPECT_EQ(person.phones, std::vector<std::string>{"139 1234 5678"}) << c.what;
    }
  }
  platform::log_set_sink({});
}

// Semicolons before the first colon introduce parameters, while the one after it belongs to the
// value, so only `tel:` is dropped and `;ext=802` stays with the number.
TEST(VcardReader, ATelUriKeepsItsExtension) {
  const auto people = parse_vcards("BEGIN:VCARD\nVERSION:4.0\nTEL;VALUE=uri;TYPE=work:tel:+86-755-8888-6666;ext=802\n"
                                   "TEL:13912345678\nEND:VCARD\n");
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0].phones, (std::vector<std::string>{"+86-755-8888-6666;ext=802", "13912345678"}));
}

class AddressBookTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* key : {"addressbook.path", "addressbook.permission", "addressbook.answer"})
      platform::Settings::shared().remove(key);
  }
  // Turns the callback into a blocking call: the promise carries both the answer and the id of the
  // thread that gave it, and `get()` waits until the callback has run.
  static bool ask(AddressBook& book) {
    std::promise<std::pair<bool, std::thread::id>> answer;
    book.request_access([&](bool granted) { answer.set_value({granted, std::this_thread::get_id()}); });
    auto [granted, thread] = answer.get_future().get();
    EXPECT_NE(thread, std::this_thread::get_id()) << "the answer comes on another thread";
    return granted;
  }
  testing_support::TempDir dir;
};

TEST_F(AddressBookTest, PermissionFromTheSettingsAndTheAnswerWhenAsked) {
  auto& settings = platform::Settings::shared();
  auto book = AddressBook::create();
  EXPECT_EQ(AddressBook::authorization_status(), AuthorizationStatus::NotDetermined);
  EXPECT_FALSE(book->copy_all_people()) << "no list before access";
  settings.set("addressbook.answer", "deny");
  EXPECT_FALSE(ask(*book));
  EXPECT_EQ(AddressBook::authorization_status(), AuthorizationStatus::Denied);
  settings.set("addressbook.answer", "grant");
  EXPECT_FALSE(ask(*book)) << "a refusal is not asked again";
  // The stored permission overrides the earlier refusal, which changing the answer alone did not.
  settings.set("addressbook.permission", "authorized");
  EXPECT_TRUE(ask(*book));
}

TEST_F(AddressBookTest, PeopleFromTheFileNamedByTheSetting) {
  auto& settings = platform::Settings::shared();
  settings.set("addressbook.permission", "authorized");
  settings.set("addressbook.path", dir.file("missing.vcf"));
  auto book = AddressBook::create();
  // A result that tests false means the list could not be had; a missing file gives a real list
  // with nobody in it.
  ASSERT_TRUE(book->copy_all_people());
  EXPECT_TRUE(book->copy_all_people()->empty()) << "no file: an empty book";
  // The temporary stream closes at the end of this statement, so the card is on disk before the
  // book reads it. The same book then follows the changed path without being created again.
  std::ofstream(dir.file("book.vcf")) << "BEGIN:VCARD\nN:张;三\nTEL:0755 1234\nEND:VCARD\n";
  settings.set("addressbook.path", dir.file("book.vcf"));
  auto people = book->copy_all_people();
  ASSERT_TRUE(people);
  ASSERT_EQ(people->size(), 1u);
  EXPECT_EQ((*people)[0].phones.at(0), "0755 1234");
  settings.set("addressbook.path", dir.path());  // a folder cannot be read as a file
  EXPECT_FALSE(book->copy_all_people());
}

}  // namespace
