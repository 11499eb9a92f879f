/*
 * Checks the vCard parser on literal text, then the address book's permission and file handling.
 * The fixture's tests write keys in the process-wide settings, call the book and watch the result
 * follow; ask() turns the callback's answer into a plain return value. The keys are removed after
 * each test because the settings outlive it.
 */
#include "platform/addressbook/address_book.h"

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "testing/support/peer_process.h"

namespace {

using namespace platform::addressbook;

TEST(VcardReader, NamesAndNumbersOfEachCard) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nTEL;TYPE=CELL:139-1234-5678\r\n"
      "item2.TEL:+86 755\r\n 8888 6666\r\nEND:VCARD\r\n"
      "begin:vcard\nn:O\\;Brien\\,Jr;Pat\nend:vcard\n"
      "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=E6=9D=8E;=E5=9B=\n=9B\nTEL:1\nEND:VCARD\n"
      "BEGIN:VCARD\nTEL;VALUE=uri:tel:+8613800001111\nEND:VCARD\n"
      "TEL:outside-a-card\n"
      "BEGIN:VCARD\nN:Unfinished;Card\n";
  const std::vector<Person> people = parse_vcards(text);
  // Four finished cards come back: the TEL outside a card is ignored and the last card, which has
  // no END, is dropped.
  ASSERT_EQ(people.size(), 4u);
  EXPECT_EQ(people[0].last_name, "Smith");
  EXPECT_EQ(people[0].first_name, "John");
  // Unfolding removes the line break and the one space after it, so "+86 755" and "8888 6666" join
  // with no gap.
  EXPECT_EQ(people[0].phones, (std::vector<std::string>{"139-1234-5678", "+86 7558888 6666"}));
  EXPECT_EQ(people[1].last_name, "O;Brien,Jr");
  EXPECT_TRUE(people[1].phones.empty());
  EXPECT_EQ(people[2].last_name, "李");
  // The "=" at the line end is a soft break and is dropped, so =E5=9B and =9B join into the three
  // UTF-8 bytes of one character.
  EXPECT_EQ(people[2].first_name, "四");
  EXPECT_EQ(people[3].last_name, "");
  EXPECT_EQ(people[3].phones, (std::vector<std::string>{"+8613800001111"}));
}

class AddressBookTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* key : {"addressbook.path", "addressbook.permission", "addressbook.answer"})
      platform::Settings::shared().remove(key);
  }
  // Blocks until the callback has answered, which keeps the captured local promise alive for it.
  // The callback must come exactly once: a second set_value would throw, and none would leave
  // get() waiting.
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
  settings.set("addressbook.permission", "authorized");
  EXPECT_TRUE(ask(*book));
}

TEST_F(AddressBookTest, PeopleFromTheFileNamedByTheSetting) {
  auto& settings = platform::Settings::shared();
  settings.set("addressbook.permission", "authorized");
  settings.set("addressbook.path", dir.file("missing.vcf"));
  auto book = AddressBook::create();
  ASSERT_TRUE(book->copy_all_people());
  EXPECT_TRUE(book->copy_all_people()->empty()) << "no file: an empty book";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // book reads it.
  std::ofstream(dir.file("book.vcf")) << "BEGIN:VCARD\nN:张;三\nTEL:0755 1234\nEND:VCARD\n";
  settings.set("addressbook.path", dir.file("book.vcf"));
  auto people = book->copy_all_people();
  ASSERT_TRUE(people);
  ASSERT_EQ(people->size(), 1u);
  EXPECT_EQ((*people)[0].phones.at(0), "0755 1234");
  settings.set("addressbook.path", dir.path());  // a folder cannot be read as a file
  // No value here, unlike the empty list for a missing file, so a failed read can be told from a
  // book without people.
  EXPECT_FALSE(book->copy_all_people());
}

}  // namespace
