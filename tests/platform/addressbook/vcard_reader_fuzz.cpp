// Any text as an address-book file: parsed without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/addressbook/address_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& person : platform::addressbook::parse_vcards(text)) {
    // The volatile sum makes the sizes of each person be read, so the parse result counts as used
    // and is not optimised away.
    volatile size_t sink = person.first_name.size() + person.last_name.size() + person.phones.size();
    (void)sink;
  }
  return 0;
}
