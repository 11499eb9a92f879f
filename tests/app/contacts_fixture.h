#pragma once
// A contacts database of its own in a temporary folder, with an address book file of the test's
// choosing and access granted unless the test says otherwise.
#include <string>

#include <gtest/gtest.h>

#include "app/HandleSQLite.h"
#include "generated_contacts.h"
#include "platform/foundation/settings.h"
#include "testing/support/peer_process.h"

namespace app_test {

class ContactsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HandleSQLite::closeForTesting();
    auto& s = platform::Settings::shared();
    s.set("app.documentsPath", dir.path());
    s.set("addressbook.permission", "authorized");
    use_address_book(dir.file("none.vcf"));
  }
  void TearDown() override {
    HandleSQLite::closeForTesting();
    for (const char* key : {"app.documentsPath", "addressbook.path", "addressbook.permission", "addressbook.answer"})
      platform::Settings::shared().remove(key);
  }
  void use_address_book(const std::string& path) { platform::Settings::shared().set("addressbook.path", path); }
  std::string database_file() const { return dir.file("kavoro.db"); }

  testing_support::TempDir dir{"contacts"};
};

}  // namespace app_test
