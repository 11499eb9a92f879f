#pragma once
// The account values every screen reads directly: filled at login from the saved account record
// and changed by the screens that change them. Main thread only.
#include <string>

extern std::string gUserName;   // the account number
extern std::string gPassword;   // kept in memory only; stored in the credential store
extern std::string gYue;        // the balance text
extern std::string gTouchuan;   // caller-ID pass-through, "1" or "0"
extern std::string gQuhao;      // the local area code
extern bool gSound;             // key tones
extern int gDefCall;            // 0 call-back, 1 direct, 2 smart, 3 ask each time
extern int gServerMode;         // 0 normal, 1 test server
extern std::string gAppVersion;
extern std::string gBaseURL;    // ends in "/"
extern double gSystemVersion;   // the system's version as a number, read at start-up
extern bool gFirstCaptchaRequest;
extern bool gRecentsChanged;
extern bool gCallViewShown;
