#pragma once
// The key-tone setting ("按键音设置"): a switch for the dial pad's key tones. A change applies at
// once and is kept in the saved record while there is one.
#include <memory>

#include "app/keyNav.h"
#include "platform/uikit/switch.h"

class setSoundVC : public keyNav {
 public:
  void view_did_load() override;
  // The switch changed.
  void setSoundChange();

  std::shared_ptr<ui::Switch> setSound;
};
