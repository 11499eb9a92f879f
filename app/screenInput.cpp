#include "app/screenInput.h"

namespace screenInput {

bool accepts(ui::TextField& field, const std::string& replacement, size_t limit, Characters characters) {
  field.clears_on_begin_editing = false;
  if (replacement.empty()) return true;
  if (ui::utf16_length(field.text) >= limit) return false;
  return characters == Characters::Any || replacement.find_first_not_of("0123456789") == std::string::npos;
}

const char* newPasswordFault(const std::string& password, const std::string& again) {
  if (password.empty()) return "请输入新密码！";
  if (password != again) return "两次密码输入不一致！";
  return nullptr;
}

}  // namespace screenInput
