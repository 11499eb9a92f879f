#include "app/account/accountLogout.h"

#include "app/LoginVC.h"
#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "platform/uikit/window.h"

namespace accountLogout {

void forget(int callMode) {
  SavedAccountRecord::remove();
  gDefCall = callMode;
  gRecentsChanged = false;
}

void dismissMainInterface(ui::ViewController& screen) {
  ui::ViewController* main = &screen;
  while (main->parent()) main = main->parent();
  main->dismiss(true);
}

void showNewLoginScreen() { ui::key_window().set_root_view_controller(std::make_shared<LoginVC>()); }

}  // namespace accountLogout
