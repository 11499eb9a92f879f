#pragma once
// The address book as the contacts database and the contacts tab read it: access asked for and
// the user's answer waited for, then every number of every person with that person's name (the
// last name followed by the first name), in the order of the book.
#include <string>
#include <vector>

struct AddressBookNumber {
  std::string name;   // "" for a person without a name
  std::string phone;  // as the book holds it
};

enum class AddressBookReading { Read, NoAccess, NoPeopleList };

// Blocks until the user has answered the access question (the answer comes on another thread).
AddressBookReading readAddressBookNumbers(std::vector<AddressBookNumber>& numbers);

// The number with every "-" and every " " removed; other characters (plus, brackets, other
// spaces) stay.
std::string withoutDashesAndBlanks(const std::string& number);
