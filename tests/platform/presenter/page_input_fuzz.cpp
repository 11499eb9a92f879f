// The page's input bodies come from outside the process: any bytes are read or refused without a
// crash, and an input that is read names its view (every one but the application's state does).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/presenter/page_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto input = platform::presenter::parse_page_input(std::string_view(reinterpret_cast<const char*>(data), size));
  if (input && input->op != platform::presenter::PageInput::Op::ApplicationState && input->id == 0) __builtin_trap();
  return 0;
}
