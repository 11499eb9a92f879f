#pragma once
// The account server's endpoint table and request writer. A sender makes a fresh configAPI for
// each request (so a change of gBaseURL applies from the next request on), reads the endpoint it
// needs, writes the request text and sends it with serverRequest.
#include <memory>
#include <string>
#include <vector>

class configAPI {
 public:
  // Fills every endpoint from gBaseURL as it is now.
  configAPI();

  static std::shared_ptr<configAPI> sharedManager();

  // The endpoint address followed at once by a JSON object of the keys and values (sorted by
  // key, "banbenhao" added), or "num ERROR" when there are fewer values than keys. `sign` has no
  // effect.
  std::string requestSenderWithURL(const std::string& url, const std::vector<std::string>& keys,
                                   const std::vector<std::string>& values, int sign) const;

  // The kind of network now: 0 none, 1 Wi-Fi, 2 cellular, -1 anything else.
  static int showState();

  // Every character a URL does not allow, and each of "!*'();:@&=+$,/?%#[]", percent-encoded.
  static std::string getUrlStringFromString(const std::string& text);

  // Mode 1 (test server).
  std::string api_servletLoginCheck;
  std::string api_servletReg;
  std::string api_servletGetCaptcha;
  std::string api_servletGetBalance;
  std::string api_servletCallBack;
  std::string api_servletCardRecharge;
  std::string api_servletModifyPswd;
  std::string api_servletRetrievePswd;
  std::string api_servletGetBalance2;
  // Mode 0 (the service).
  std::string api_LoginCheck;
  std::string api_Register;
  std::string api_GetSMSVerCode;
  std::string api_BalanceQuery;
  std::string api_ClientCall;
  std::string api_IOSClientRechargeCard;
  std::string api_ModifyPswd;
  std::string api_RetrievePSWD;
  std::string api_GetBalance;
  // Both modes.
  std::string api_m_ios_FeedBack;
  std::string api_GetRechargeList;
  std::string api_GetCallList;
  std::string api_gettn;
  std::string api_sign2;
};

// A value as a JSON string: quotation mark, reverse solidus and U+0000 to U+001F escaped, every
// other character written unchanged.
std::string json_quoted(const std::string& text);
