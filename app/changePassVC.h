#pragma once
// Changing the logged-in account's password ("修改登录密码"), pushed by the "更多" tabs. The account
// server judges the current password; once it has taken the new one, the new password is the
// account value, the stored password of a saved record and the login screen's password, and the
// screen returns to the tab's root. Make it with std::make_shared: it hands itself to its reply.
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/text_field.h"

struct ServerReply;

class changePassVC : public keyNav, public ui::TextFieldDelegate {
 public:
  void view_did_load() override;

  void sendButClick();

  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;

  std::shared_ptr<ui::TextField> pass1;  // the current password
  std::shared_ptr<ui::TextField> pass2;  // the new one
  std::shared_ptr<ui::TextField> pass3;  // the new one again
  std::shared_ptr<ui::Button> sendBut;

 private:
  void layOut();
  void changed(const ServerReply& reply);
};
