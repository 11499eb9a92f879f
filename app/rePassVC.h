#pragma once
// Password retrieval, presented by the login screen before anyone is logged in: the user types
// the account number and the account server sends the password to it; the screen shows the
// server's answer and stays open until its back button closes it. Make it with std::make_shared:
// it hands itself to its reply.
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

class rePassVC : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  void view_did_load() override;
  void touches_ended() override;

  // Closes the screen, animated.
  void leftBtnTapped();
  void sendButClick();

  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;

  std::shared_ptr<ui::TextField> telEdit;
  std::shared_ptr<ui::Button> sendBut;
  std::shared_ptr<ui::ImageView> background;
  std::shared_ptr<ui::Button> backButton;

 private:
  void layOut();
};
