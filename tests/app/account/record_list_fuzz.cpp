// Any reply text cut as both record lists cut it: read without fault, rows read as text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/account/record_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool line_breaks_to_spaces : {false, true}) {
    const RecordList list = cutRecordList(text, line_breaks_to_spaces);
    volatile size_t length = 0;
    for (const auto& row : list.rows)
      length = length + recordText(row, "riqi").size() + recordText(row, "beijiao").size();
    (void)length;
  }
  return 0;
}
