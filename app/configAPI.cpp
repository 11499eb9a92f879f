#include "app/configAPI.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "app/account_values.h"
#include "app/app_settings.h"
#include "platform/foundation/url.h"
#include "platform/net/reachability.h"

// The parts are simply joined, so gBaseURL must already end in "/". Later changes to it do not
// reach an existing object.
configAPI::configAPI()
    : api_servletLoginCheck(gBaseURL + "servletLoginCheck?"),
      api_servletReg(gBaseURL + "servletReg?"),
      api_servletGetCaptcha(gBaseURL + "servletGetCaptcha?"),
      api_servletGetBalance(gBaseURL + "servletGetBalance?"),
      api_servletCallBack(gBaseURL + "servletCallBack?"),
      api_servletCardRecharge(gBaseURL + "servletCardRecharge?"),
      api_servletModifyPswd(gBaseURL + "servletModifyPswd?"),
      api_servletRetrievePswd(gBaseURL + "servletRetrievePswd?"),
      api_servletGetBalance2(gBaseURL + "servletGetBalance2?"),
      api_LoginCheck(gBaseURL + "QVN2013/LoginCheck.jsp?"),
      api_Register(gBaseURL + "QVN2013/Register.jsp?"),
      api_GetSMSVerCode(gBaseURL + "QVN2013/GetSMSVerCode.jsp?"),
      api_BalanceQuery(gBaseURL + "QVN2013/BalanceQuery.jsp?"),
      api_ClientCall(gBaseURL + "QVN2013/ClientCall.jsp?"),
      api_IOSClientRechargeCard(gBaseURL + "kq/IOSClientRechargeCard?"),
      api_ModifyPswd(gBaseURL + "QVN2013/ModifyPswd.jsp?"),
      api_RetrievePSWD(gBaseURL + "QVN2013/RetrievePSWD.jsp?"),
      api_GetBalance(gBaseURL + "QVN2013/GetBalance.jsp?"),
      api_m_ios_FeedBack(gBaseURL + "m_ios_FeedBack.jsp?"),
      api_GetRechargeList(gBaseURL + "QVN2013/GetRechargeList.jsp?"),
      api_GetCallList(gBaseURL + "QVN2013/GetCallList.jsp?"),
      api_gettn(gBaseURL + "upmp/gettn?"),
      api_sign2(gBaseURL + "msp/sign2?") {}

// The shared object is built on the first call and keeps the endpoints of gBaseURL as it was then.
std::shared_ptr<configAPI> configAPI::sharedManager() {
  static std::once_flag once;
  static std::shared_ptr<configAPI> instance;
  std::call_once(once, [] { instance = std::make_shared<configAPI>(); });
  return instance;
}

std::string json_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string configAPI::requestSenderWithURL(const std::string& url, const std::vector<std::string>& keys,
                                            const std::vector<std::string>& values, int) const {
  // Surplus values are ignored; too few would make the loop read past the end.
  if (values.size() < keys.size()) return "num ERROR";
  std::vector<std::pair<std::string, std::string>> members;
  for (size_t i = 0; i < keys.size(); ++i) members.emplace_back(keys[i], values[i]);
  members.emplace_back("banbenhao", gAppVersion);
  // Byte order of the keys is their character order: they are ASCII words.
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = url + "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) text += ",";
    text += json_quoted(members[i].first) + ":" + json_quoted(members[i].second);
  }
  return text + "}";
}

int configAPI::showState() {
  using platform::net::NetworkStatus;
  switch (platform::net::Reachability::for_host(app_settings::reachabilityProbeHost()).current_status()) {
    case NetworkStatus::NotReachable: return 0;
    case NetworkStatus::ReachableViaWiFi: return 1;
    case NetworkStatus::ReachableViaWWAN: return 2;
  }
  return -1;
}

std::string configAPI::getUrlStringFromString(const std::string& text) { return platform::percent_encoded(text); }
