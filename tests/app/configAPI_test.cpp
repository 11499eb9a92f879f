#include "app/configAPI.h"

#include <gtest/gtest.h>

#include "app/account_values.h"
#include "platform/foundation/settings.h"

namespace {

// Sets both globals before each test, so a test that changes gBaseURL doesn't affect the next one.
// A configAPI object must be created after this, because its endpoints take the base address at
// construction.
class ConfigApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gBaseURL = "http://acct.example:8088/";
    gAppVersion = "2.1";
  }
};

// The endpoint is a pointer to member, so the table can name it before any configAPI object
// exists. keys and values are paired by position.
struct RequestCase {
  std::string action;
  std::string configAPI::*endpoint;
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::string expected;
};

// Every action the screens send, in the order each sender lists its keys.
TEST_F(ConfigApiTest, RequestTextOfEveryAction) {
  const std::string b = "http://acct.example:8088/";
  // The senders list their keys in their own order, while the expected text has them sorted with
  // "banbenhao" merged in. For example action, zhanghao, mima comes out as action, banbenhao,
  // mima, zhanghao. The two card recharges differ in meaning as well: in mode 1 "mima" holds the
  // account password and "cmima" the card's, while in mode 0 "mima" holds the card's.
  const std::vector<RequestCase> cases = {
      {"login mode 1", &configAPI::api_servletLoginCheck, {"action", "zhanghao", "mima"}, {"login", "13912345678", "pw"},
       b + "servletLoginCheck?{\"action\":\"login\",\"banbenhao\":\"2.1\",\"mima\":\"pw\",\"zhanghao\":\"13912345678\"}"},
      {"login mode 0", &configAPI::api_LoginCheck, {"action", "zhanghao", "mima"}, {"login", "13912345678", "pw"},
       b + "QVN2013/LoginCheck.jsp?{\"action\":\"login\",\"banbenhao\":\"2.1\",\"mima\":\"pw\",\"zhanghao\":\"13912345678\"}"},
      {"sdvercode", &configAPI::api_GetSMSVerCode, {"action", "zhanghao", "fangshi"}, {"sdvercode", "13912345678", "19"},
       b + "QVN2013/GetSMSVerCode.jsp?{\"action\":\"sdvercode\",\"banbenhao\":\"2.1\",\"fangshi\":\"19\",\"zhanghao\":\"13912345678\"}"},
      {"smsvercode", &configAPI::api_servletGetCaptcha, {"action", "zhanghao", "fangshi"}, {"smsvercode", "13912345678", "10"},
       b + "servletGetCaptcha?{\"action\":\"smsvercode\",\"banbenhao\":\"2.1\",\"fangshi\":\"10\",\"zhanghao\":\"13912345678\"}"},
      {"reg", &configAPI::api_Register, {"action", "zhanghao", "mima", "yanzhengma"}, {"reg", "13912345678", "pw", "123456"},
       b + "QVN2013/Register.jsp?{\"action\":\"reg\",\"banbenhao\":\"2.1\",\"mima\":\"pw\",\"yanzhengma\":\"123456\",\"zhanghao\":\"13912345678\"}"},
      {"getpswd", &configAPI::api_servletRetrievePswd, {"action", "zhanghao"}, {"getpswd", "13912345678"},
       b + "servletRetrievePswd?{\"action\":\"getpswd\",\"banbenhao\":\"2.1\",\"zhanghao\":\"13912345678\"}"},
      {"modpswd", &configAPI::api_ModifyPswd, {"action", "zhanghao", "jiumima", "xinmima"}, {"modpswd", "139", "old", "new"},
       b + "QVN2013/ModifyPswd.jsp?{\"action\":\"modpswd\",\"banbenhao\":\"2.1\",\"jiumima\":\"old\",\"xinmima\":\"new\",\"zhanghao\":\"139\"}"},
      {"query", &configAPI::api_BalanceQuery, {"action", "zhanghao", "mima"}, {"query", "139", "pw"},
       b + "QVN2013/BalanceQuery.jsp?{\"action\":\"query\",\"banbenhao\":\"2.1\",\"mima\":\"pw\",\"zhanghao\":\"139\"}"},
      {"call", &configAPI::api_ClientCall, {"action", "zhanghao", "mima", "duifang", "touchuan"}, {"call", "139", "pw", "777", "0"},
       b + "QVN2013/ClientCall.jsp?{\"action\":\"call\",\"banbenhao\":\"2.1\",\"duifang\":\"777\",\"mima\":\"pw\",\"touchuan\":\"0\",\"zhanghao\":\"139\"}"},
      {"mchongzhi mode 1", &configAPI::api_servletCardRecharge,
       {"action", "zhanghao", "mima", "kahao", "cmima", "kaleixing", "mianzhi"}, {"mchongzhi", "139", "pw", "K1", "C1", "yd", "50"},
       b + "servletCardRecharge?{\"action\":\"mchongzhi\",\"banbenhao\":\"2.1\",\"cmima\":\"C1\",\"kahao\":\"K1\",\"kaleixing\":\"yd\",\"mianzhi\":\"50\",\"mima\":\"pw\",\"zhanghao\":\"139\"}"},
      {"mchongzhi mode 0", &configAPI::api_IOSClientRechargeCard,
       {"action", "zhanghao", "kahao", "mima", "kaleixing", "mianzhi"}, {"mchongzhi", "139", "K1", "C1", "yd", "50"},
       b + "kq/IOSClientRechargeCard?{\"action\":\"mchongzhi\",\"banbenhao\":\"2.1\",\"kahao\":\"K1\",\"kaleixing\":\"yd\",\"mianzhi\":\"50\",\"mima\":\"C1\",\"zhanghao\":\"139\"}"},
      {"getrechargelist", &configAPI::api_GetRechargeList, {"action", "zhanghao", "qishi", "jiezhi"},
       {"getrechargelist", "139", "2014-05-01", "2014-05-31"},
       b + "QVN2013/GetRechargeList.jsp?{\"action\":\"getrechargelist\",\"banbenhao\":\"2.1\",\"jiezhi\":\"2014-05-31\",\"qishi\":\"2014-05-01\",\"zhanghao\":\"139\"}"},
      {"getcalllist", &configAPI::api_GetCallList, {"action", "zhanghao", "qishi", "jiezhi"}, {"getcalllist", "139", "a", "b"},
       b + "QVN2013/GetCallList.jsp?{\"action\":\"getcalllist\",\"banbenhao\":\"2.1\",\"jiezhi\":\"b\",\"qishi\":\"a\",\"zhanghao\":\"139\"}"},
      {"getcalllistt", &configAPI::api_GetCallList, {"action", "zhanghao", "qishi", "jiezhi", "mima"},
       {"getcalllistt", "139", "a", "b", "pw"},
       b + "QVN2013/GetCallList.jsp?{\"action\":\"getcalllistt\",\"banbenhao\":\"2.1\",\"jiezhi\":\"b\",\"mima\":\"pw\",\"qishi\":\"a\",\"zhanghao\":\"139\"}"},
      {"chongzhi", &configAPI::api_gettn, {"action", "zhanghao", "chongzhijine"}, {"chongzhi", "139", "5000"},
       b + "upmp/gettn?{\"action\":\"chongzhi\",\"banbenhao\":\"2.1\",\"chongzhijine\":\"5000\",\"zhanghao\":\"139\"}"},
      {"getsign", &configAPI::api_sign2, {"action", "benji", "jine"}, {"getsign", "139", "50"},
       b + "msp/sign2?{\"action\":\"getsign\",\"banbenhao\":\"2.1\",\"benji\":\"139\",\"jine\":\"50\"}"},
      {"feedback", &configAPI::api_m_ios_FeedBack, {"action", "zhanghao", "mima", "fb_content"}, {"feedback", "139", "pw", "好用"},
       b + "m_ios_FeedBack.jsp?{\"action\":\"feedback\",\"banbenhao\":\"2.1\",\"fb_content\":\"好用\",\"mima\":\"pw\",\"zhanghao\":\"139\"}"},
  };
  for (const RequestCase& c : cases) {
    configAPI api;
    // The member pointer is resolved on this object, so the address comes from the gBaseURL that
    // SetUp stored. The action is printed on failure to tell the rows apart.
    EXPECT_EQ(api.requestSenderWithURL(api.*(c.endpoint), c.keys, c.values, 1), c.expected) << c.action;
  }
}

// An object keeps the addresses it was built with: "before" still points to the old host after
// gBaseURL changes, and only "after" has the new one. Code that switches servers therefore needs a
// new object.
TEST_F(ConfigApiTest, EndpointTableFollowsTheBaseAddressOfEachRequest) {
  configAPI before;
  gBaseURL = "http://test.example:8088/QVN60/";
  configAPI after;
  EXPECT_EQ(before.api_servletGetBalance2, "http://acct.example:8088/servletGetBalance2?");
  EXPECT_EQ(before.api_GetBalance, "http://acct.example:8088/QVN2013/GetBalance.jsp?");
  EXPECT_EQ(after.api_servletLoginCheck, "http://test.example:8088/QVN60/servletLoginCheck?");
  // The mode 1 base ends in QVN60/, and endpoints with their own QVN2013/ folder are simply
  // appended to it, so both folders appear in the address.
  EXPECT_EQ(after.api_GetRechargeList, "http://test.example:8088/QVN60/QVN2013/GetRechargeList.jsp?");
  // Two calls give the same shared object, so its endpoints also stay as they were when it was
  // first created.
  EXPECT_EQ(configAPI::sharedManager().get(), configAPI::sharedManager().get());
}

TEST_F(ConfigApiTest, ValuesAreEscapedAsJsonStringsAndCountsChecked) {
  configAPI api;
  const std::string url = api.api_LoginCheck;
  EXPECT_EQ(api.requestSenderWithURL(url, {"action", "mima"}, {"a\"b\\c", "x?y\n\x01\t/中"}, 1),
            url + "{\"action\":\"a\\\"b\\\\c\",\"banbenhao\":\"2.1\",\"mima\":\"x?y\\n\\u0001\\t/中\"}");
  // More values than keys is accepted: the third value has no key and is dropped.
  EXPECT_EQ(api.requestSenderWithURL(url, {"action", "zhanghao"}, {"login", "139", "ignored"}, 1),
            url + "{\"action\":\"login\",\"banbenhao\":\"2.1\",\"zhanghao\":\"139\"}");
  // Fewer values than keys yields this fixed text instead of a request. It contains no address,
  // and serverRequest::send refuses it.
  EXPECT_EQ(api.requestSenderWithURL(url, {"action", "zhanghao", "mima", "x"}, {"login", "139", "pw"}, 1), "num ERROR");
  // Keys sort by byte value, and a key that is a prefix of another comes first, hence z, z_b, za.
  // The last argument is 0 here, and "banbenhao" is added just as it is with 1.
  EXPECT_EQ(api.requestSenderWithURL(url, {"z_b", "z", "za"}, {"1", "2", "3"}, 0),
            url + "{\"banbenhao\":\"2.1\",\"z\":\"2\",\"z_b\":\"1\",\"za\":\"3\"}")
      << "\"_\" sorts before the letters";
}

TEST_F(ConfigApiTest, NetworkKindByReachability) {
  const std::pair<const char*, int> cases[] = {{"none", 0}, {"wifi", 1}, {"cellular", 2}};
  for (const auto& [kind, expected] : cases) {
    platform::Settings::shared().set("network.reachability", kind);
    EXPECT_EQ(configAPI::showState(), expected) << kind;
  }
  // Without the setting the probe host is asked for, by its own setting: here the loopback, so
  // no name server is asked.
  platform::Settings::shared().remove("network.reachability");
  platform::Settings::shared().set("reachabilityProbeHost", "127.0.0.1");
  EXPECT_EQ(configAPI::showState(), 1);
  platform::Settings::shared().remove("reachabilityProbeHost");
}

TEST_F(ConfigApiTest, UrlEscaping) {
  // Only letters, digits and ~-._ stay as they are. A space becomes %20 and not a plus sign, and a
  // character outside ASCII is escaped byte by byte from its UTF-8 form, so 中 gives %E4%B8%AD.
  EXPECT_EQ(configAPI::getUrlStringFromString("a b!*'();:@&=+$,/?%#[]~-._中"),
            "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~-._%E4%B8%AD");
}

}  // namespace
