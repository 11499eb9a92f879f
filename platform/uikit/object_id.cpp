#include "platform/uikit/object_id.h"

#include <atomic>

namespace ui {

uint64_t next_object_id() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace ui
