#include "platform/uikit/message_compose.h"

#include "platform/foundation/settings.h"

namespace ui {

bool MessageComposeViewController::can_send_text() {
  return platform::Settings::shared().get("device.canSendText", "1") != "0";
}

void MessageComposeViewController::finish(MessageComposeResult result) {
  auto keep = weak_from_this().lock();  // the action may drop the last owner
  if (compose_delegate) compose_delegate->message_compose_did_finish(*this, result);
}

}  // namespace ui
