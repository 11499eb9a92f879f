/*
 * Defines the shared account values with what they hold before a login: empty texts, cleared flags
 * and asking each time as the way to call.
 */
#include "app/account_values.h"

std::string gUserName;
std::string gPassword;
std::string gYue;
std::string gTouchuan;
std::string gQuhao;
bool gSound = false;
int gDefCall = 3;
int gServerMode = 0;
std::string gAppVersion;
std::string gBaseURL;
double gSystemVersion = 0;
bool gFirstCaptchaRequest = true;
bool gRecentsChanged = false;
bool gCallViewShown = false;
