/*
 * Keeps the permission in the settings store and reads the contacts afresh from the vCard file on
 * each request. Requesting access writes the permission that copying the people later checks
 * before it touches the file. Parsing itself is left to parse_vcards.
 */
#include "platform/addressbook/address_book.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"

namespace platform::addressbook {

std::shared_ptr<AddressBook> AddressBook::create() { return std::shared_ptr<AddressBook>(new AddressBook()); }

AuthorizationStatus AddressBook::authorization_status() {
  const std::string value = Settings::shared().get("addressbook.permission");
  if (value == "authorized") return AuthorizationStatus::Authorized;
  if (value == "denied") return AuthorizationStatus::Denied;
  if (value == "restricted") return AuthorizationStatus::Restricted;
  // An unset or unknown value counts as not yet asked, so the next request_access settles it.
  return AuthorizationStatus::NotDetermined;
}

std::string AddressBook::file_path() {
  std::string path = Settings::shared().get("addressbook.path");
  return path.empty() ? app_data_folder() + "/contacts.vcf" : path;
}

void AddressBook::request_access(std::function<void(bool)> completion) {
  // The configured answer is used once. With "deny" the permission is stored as "denied", and
  // later requests report false without looking at the answer again.
  if (authorization_status() == AuthorizationStatus::NotDetermined) {
    const bool grant = Settings::shared().get("addressbook.answer", "grant") != "deny";
    Settings::shared().set("addressbook.permission", grant ? "authorized" : "denied");
  }
  const bool granted = authorization_status() == AuthorizationStatus::Authorized;
  // The platform answers on a thread of its own; should none be available, answer here.
  try {
    // The callback is copied into the lambda because the detached thread can outlive this call and
    // the AddressBook.
    std::thread([completion, granted] {
      if (completion) completion(granted);
    }).detach();
  } catch (const std::system_error&) {
    if (completion) completion(granted);
  }
}

std::optional<std::vector<Person>> AddressBook::copy_all_people() const {
  if (authorization_status() != AuthorizationStatus::Authorized) return std::nullopt;
  const std::string path = file_path();
  std::error_code ec;
  // The error_code overload reports failure without throwing; a missing file must be told apart
  // from an unreadable one before opening.
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::vector<Person>{};
  std::ifstream in(path, std::ios::binary);
  // Opening a directory can succeed on Linux, so the file type is checked too.
  if (!std::filesystem::is_regular_file(status) || !in) {
    log_warning("address book cannot be read: " + path);
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse_vcards(text.str());
}

}  // namespace platform::addressbook
