#pragma once
// "意见反馈": a feedback message of 10 to 139 characters, sent to the account server with the
// phone's system version. Pushed by the "更多" tab, where a delivered message returns to the
// tab's root; the review account has it as its third tab's root, where it stays.
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/text_field.h"

class sendMemo : public keyNav, public ui::TextViewDelegate {
 public:
  void view_did_load() override;

  // Deletions always; a line feed never (it hides the keyboard); anything else while the
  // message stays below 140 characters, judged on its whole present length.
  bool should_change_text(ui::TextView& view, ui::TextRange range, const std::string& replacement) override;
  void sendButClick();

  std::shared_ptr<ui::TextView> memo;
  std::shared_ptr<ui::Button> sendBut;
};
