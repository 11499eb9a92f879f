#include "app/AddressBookNumbers.h"

#include <future>
#include <memory>

#include "platform/addressbook/address_book.h"

AddressBookReading readAddressBookNumbers(std::vector<AddressBookNumber>& numbers) {
  using platform::addressbook::AddressBook;
  auto book = AddressBook::create();
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  book->request_access([answer](bool granted) { answer->set_value(granted); });
  answered.wait();
  if (AddressBook::authorization_status() != platform::addressbook::AuthorizationStatus::Authorized)
    return AddressBookReading::NoAccess;
  const auto people = book->copy_all_people();
  if (!people) return AddressBookReading::NoPeopleList;
  for (const auto& person : *people)
    for (const std::string& phone : person.phones) numbers.push_back({person.last_name + person.first_name, phone});
  return AddressBookReading::Read;
}

std::string withoutDashesAndBlanks(const std::string& number) {
  std::string out;
  for (char c : number)
    if (c != '-' && c != ' ') out += c;
  return out;
}
