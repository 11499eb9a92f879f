/*
 * Logging out of this tab hands over to accountLogout's new login screen.
 */
#include "app/account/set4tmpVC.h"

#include "app/account/accountLogout.h"

void set4tmpVC::returnToLogin() { accountLogout::showNewLoginScreen(); }
