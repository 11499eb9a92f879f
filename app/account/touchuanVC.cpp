/*
 * Shows gTouchuan, a text rather than a flag, as a switch and writes each change back to the
 * global and the saved record.
 */
#include "app/account/touchuanVC.h"

#include "app/SavedAccountRecord.h"
#include "app/account/settingSwitch.h"
#include "app/account_values.h"
#include "app/screenInput.h"

void touchuanVC::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("显号设置");
  selectName = addSettingSwitch(view(), "去电显号", "开启后，对方看到的来电号码是您的手机号码");
  // Only exactly "1" counts as on; the empty text gTouchuan starts with shows the switch off.
  selectName->on = gTouchuan == "1";
  screenInput::connect(*selectName, ui::ControlEvent::ValueChanged, *this, &touchuanVC::selectVC);
}

void touchuanVC::selectVC() {
  // Through a temporary: GCC 12 warns falsely when a literal is assigned here.
  gTouchuan = std::string(selectName->on ? "1" : "0");
  SavedAccountRecord::setValue("touchuan", gTouchuan);
}
