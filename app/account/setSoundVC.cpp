/*
 * Shows gSound on a switch and writes each change back, first to the global and then to the saved
 * record.
 */
#include "app/account/setSoundVC.h"

#include "app/SavedAccountRecord.h"
#include "app/account/settingSwitch.h"
#include "app/account_values.h"
#include "app/screenInput.h"

void setSoundVC::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("按键音设置");
  setSound = addSettingSwitch(view(), "按键音", "开启后，拨号时每按一个键都会发出按键音");
  // Set before the handler is connected, so the handler sees only later changes.
  setSound->on = gSound;
  screenInput::connect(*setSound, ui::ControlEvent::ValueChanged, *this, &setSoundVC::setSoundChange);
}

void setSoundVC::setSoundChange() {
  gSound = setSound->on;
  SavedAccountRecord::setValue("sound", gSound);
}
