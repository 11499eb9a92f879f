#pragma once
// The SMS composer. Whether the device can send text is the setting "device.canSendText"
// ("1" unless set otherwise); the user's send or cancel is finish().
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

namespace ui {

enum class MessageComposeResult { Cancelled, Sent, Failed };

class MessageComposeViewController;

class MessageComposeDelegate {
 public:
  virtual ~MessageComposeDelegate() = default;
  virtual void message_compose_did_finish(MessageComposeViewController&, MessageComposeResult) = 0;
};

class MessageComposeViewController : public ViewController {
 public:
  static bool can_send_text();
  std::string body;
  std::vector<std::string> recipients;
  MessageComposeDelegate* compose_delegate = nullptr;  // not owned
  void finish(MessageComposeResult result);
};

}  // namespace ui
