#pragma once
// The "更多" tab of the review account in server mode 0: the settings rows and the logout, with
// no balance, shop or version. Its logout makes a new login screen the window's root, where this
// mode's main interface stood. The tab shell makes it the root of the fourth tab's navigation
// stack.
#include "app/account/reducedMoreTab.h"

class set4tmpVC : public reducedMoreTab {
 protected:
  void returnToLogin() override;
};
