#pragma once
// Input pieces the app's screens share: a control's event sent to a method of its screen, the
// one rule of every text field filter, and the account's own rules for its number and password.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/text_field.h"

namespace screenInput {

// Sends the control's event to the screen's method while the screen lives. The control holds the
// screen weakly, so a screen and its own controls never keep each other alive; during the call
// the screen is held, so the method may drop the screen's last other owner.
template <class Screen>
void connect(ui::Control& control, ui::ControlEvent event, Screen& screen, void (Screen::*action)()) {
  std::weak_ptr<Screen> weak = std::static_pointer_cast<Screen>(screen.shared_from_this());
  control.add_target(event, [weak, action](ui::Control&) {
    if (auto held = weak.lock()) (held.get()->*action)();
  });
}

enum class Characters { Digits, Any };

// An account is a mobile number of 11 digits; its password has at most 16 characters.
constexpr size_t kNumberLength = 11;
constexpr size_t kPasswordLimit = 16;

// A new password typed twice: "请输入新密码！" when it is empty, "两次密码输入不一致！" when the
// two differ, what the screen then says; none when it will do.
const char* newPasswordFault(const std::string& password, const std::string& again);

// The field stops clearing itself when editing begins; a deletion is always taken; an insertion
// is taken while the field holds fewer than `limit` characters and, for digit fields, when it is
// made of "0123456789" only. The length is the field's before the change, so a paste may go past
// the limit.
bool accepts(ui::TextField& field, const std::string& replacement, size_t limit, Characters characters);

}  // namespace screenInput
