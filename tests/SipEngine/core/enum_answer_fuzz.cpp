// Arbitrary output of the DNS lookup program: results are well-formed or absent, never overrun.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SipEngine/core/enum_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char** results = nullptr;
  const int count = enum_parse_answer(text.c_str(), &results);
  enum_results_free(results, count);
  return 0;
}
