#pragma once
// The registration screen, presented by the login screen: the user asks for an SMS code for a
// mobile number, types the code and a password twice, and registers. A registered account is
// handed to the login screen through `callback` once this screen has closed.
//
// After a code was sent the code button counts 30 seconds down before it can ask again. The
// countdown's timer holds the screen, so a screen closed meanwhile lives until the count ends.
// Make the screen with std::make_shared: it hands itself to its timer and its replies.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/button.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

struct ServerReply;

class RegVC : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  // The code button's tag while a code request is out or the countdown runs.
  static constexpr int kBusyTag = 88;

  void view_did_load() override;
  void touches_ended() override;

  void getButClick();
  void sendButClick();
  // One second of the countdown.
  void TimerEvent();
  // Closes the screen, animated.
  void leftBtnTapped();

  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
  bool should_return(ui::TextField& field) override;

  // The hand-over of a registered number and password; none: nobody is told.
  std::function<void(const std::string& number, const std::string& password)> callback;

  platform::RunLoop::TimerId timer1 = 0;  // the countdown, 0 when none runs
  int icount = 0;                         // seconds left

  std::shared_ptr<ui::Button> getBut;
  std::shared_ptr<ui::Button> sendBut;
  std::shared_ptr<ui::TextField> telEdit;
  std::shared_ptr<ui::TextField> codeEdit;
  std::shared_ptr<ui::TextField> passEdit;
  std::shared_ptr<ui::TextField> pass2Edit;
  std::shared_ptr<ui::ImageView> background;
  std::shared_ptr<ui::Button> backButton;

 private:
  std::shared_ptr<RegVC> self();
  void layOut();
  void codeReplied(const ServerReply& reply);
  void codeRequestFailed();
  void registerReplied(const ServerReply& reply);
};
