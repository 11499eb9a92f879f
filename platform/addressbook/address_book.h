#pragma once
// The phone's address book, read from a vCard file. The file is the setting "addressbook.path"
// (default: contacts.vcf in the app's data folder). The permission is the setting
// "addressbook.permission" ("authorized", "denied", "restricted"; unset: not yet asked), and
// the user's answer when asked is "addressbook.answer" ("grant", the default, or "deny").
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::addressbook {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

struct Person {
  std::string first_name;
  std::string last_name;
  std::vector<std::string> phones;  // in the order of the card
};

class AddressBook {
 public:
  static std::shared_ptr<AddressBook> create();
  static AuthorizationStatus authorization_status();
  static std::string file_path();

  // Asks the user when not yet asked; the answer arrives on another thread.
  void request_access(std::function<void(bool granted)> completion);
  // Everyone in the book, in file order; none when access is not granted or the file cannot be
  // read. A missing file is an empty book.
  std::optional<std::vector<Person>> copy_all_people() const;

 private:
  AddressBook() = default;
};

// The people of a vCard text (versions 2.1, 3.0 and 4.0): N gives the names, TEL the numbers.
// The file may be UTF-8, with or without a byte-order mark, or UTF-16 with one; other text holding
// NUL bytes gives no one (the reason logged). A card cut short is read as it stands (logged);
// lines outside a card are skipped. This never fails.
std::vector<Person> parse_vcards(const std::string& bytes);

}  // namespace platform::addressbook
