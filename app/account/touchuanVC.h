#pragma once
// The caller-ID setting ("显号设置"): a switch that passes the account's number through as the
// caller ID ("1") or not ("0"). A change applies from the next call and is kept in the saved
// record while there is one.
#include <memory>

#include "app/keyNav.h"
#include "platform/uikit/switch.h"

class touchuanVC : public keyNav {
 public:
  void view_did_load() override;
  // The switch changed.
  void selectVC();

  std::shared_ptr<ui::Switch> selectName;
};
