#pragma once
// The values the app is built with rather than chosen by the user, read from the settings
// (platform/foundation/settings.h) under the names below, so that a deployment or a test points
// them elsewhere. Without a settings file the account servers and the SIP server are on this
// machine.
#include <string>

namespace app_settings {

// "normalBaseURL": the service's account server, ending in "/".
std::string normalBaseURL();
// "testBaseURL": the test account server, ending in "/".
std::string testBaseURL();
// "testDeviceName": the device (by name, ignoring case) that talks to the test server.
std::string testDeviceName();
// "reviewAccountPrefix": the account-number prefix of the service's review account, which gets
// a reduced interface. reviewAccount() tells whether a number begins with it (never when the
// setting is empty).
std::string reviewAccountPrefix();
bool reviewAccount(const std::string& number);
// "reachabilityProbeHost": the host whose reachability tells the kind of network.
std::string reachabilityProbeHost();
// "shopPageURL": the service's shop page, which the test server's "更多" tab opens in the browser.
std::string shopPageURL();
// "appStoreId": the app's identifier in the App Store, whose pages the "更多" tab opens (the
// review page, and the app's page when a newer version is out).
std::string appStoreId();
// "shareProductName" and "shareWebAddress": the product's name and the service's web address in
// the text the "更多" tab offers for sharing by SMS.
std::string shareProductName();
std::string shareWebAddress();
// "sipServerAddress" and "sipServerPort": the SIP server the phone registers with.
std::string sipServerAddress();
int sipServerPort();

}  // namespace app_settings
