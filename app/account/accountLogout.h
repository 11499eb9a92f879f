#pragma once
// Logging out from a "更多" tab: the account is forgotten, then the app goes back to a login
// screen the way the login installed the main interface.
#include "platform/uikit/view_controller.h"

namespace accountLogout {

// Removes the saved record with its stored password, sets the default call mode to `callMode`
// and clears the recent-calls flag.
void forget(int callMode);
// Server mode 1: dismisses, animated, the main interface that holds `screen` and that the login
// screen presented; the login screen shows again.
void dismissMainInterface(ui::ViewController& screen);
// Server mode 0: a new login screen becomes the key window's root; the main interface, the old
// root, goes with it.
void showNewLoginScreen();

}  // namespace accountLogout
