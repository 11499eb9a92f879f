// The account-server requests as every screen sends them, against the simulator.
#include "app/serverRequest.h"

#include <optional>

#include <gtest/gtest.h>

#include "account_server_peer.h"
#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/tipsMsg.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

// The tests depend on these amounts. Account 13900000009 has no rate, so its call is refused, and
// card K100 takes it from 1.00 to 51.00. Card K200 takes 13600000003 from 5.00 to 35.00. Several
// tests expect 13912345678 to stay at 12.30, so nothing may charge or credit it.
const nlohmann::json kSeed = {
    {"accounts", {{{"zhanghao", "13912345678"}, {"mima", "pw123456"}, {"yue", "12.30"}},
                  {{"zhanghao", "13900000009"}, {"mima", "pw9"}, {"yue", "1.00"}, {"rate", false}},
                  {{"zhanghao", "13600000003"}, {"mima", "pw3"}, {"yue", "5.00"}}}},
    {"cards", {{{"kahao", "K100"}, {"mima", "C100"}, {"mianzhi", "50"}},
               {{"kahao", "K200"}, {"mima", "C200"}, {"mianzhi", "30"}}}},
    {"calls", {{{"zhanghao", "13912345678"}, {"beijiao", "777"}, {"riqishijian", "2014-05-01 09:30:00"},
                {"shichang", "65"}, {"koufei", "0.20"}}}},
};

// One simulator serves the whole suite, so its database carries over from test to test: a used
// card stays used and a registered number stays registered. Only the control file, the screen and
// the globals are set afresh for each test.
class ServerRequestTest : public ::testing::Test {
 protected:
  // The version name differs from gAppVersion, so the version test can't pass by reading the app's
  // own number.
  static void SetUpTestSuite() { server = new app_test::AccountServerPeer(kSeed, "1.9"); }
  static void TearDownTestSuite() { delete server; }

  void SetUp() override {
    ASSERT_TRUE(server->running()) << server->log();
    // A null control is written as an empty object, which clears any failure or charset that the
    // previous test asked for.
    server->set_control({});
    ui::reset_screen_for_testing();
    gBaseURL = server->base_url_mode0();
    gAppVersion = "1.0";
  }
  // Done here and not in the test that shortens the timeout, so it also happens when an assertion
  // ends that test early.
  void TearDown() override { platform::Settings::shared().remove("accountServer.timeoutSeconds"); }

  // After a finished send one of the two is set: reply for any answer from the server, even a
  // refusal, or failed when no answer came.
  struct Outcome {
    std::optional<ServerReply> reply;
    bool failed = false;
  };
  // Sends like a screen: the reply's "replystr" or the no-connection text in an alert.
  Outcome send(const std::string& text, double wait_s = 15) {
    Outcome out;
    // EXPECT is used because the ASSERT macros can't appear in a function that returns a value.
    // Callers therefore assert on reply themselves before reading it.
    EXPECT_TRUE(serverRequest::send(
        text,
        [&](const ServerReply& reply) {
          out.reply = reply;
          serverRequest::showAlert(reply.replystr());
        },
        [&] {
          out.failed = true;
          serverRequest::showNoConnectionAlert();
        }));
    // The request is asynchronous, so the main loop is run until one of the handlers has recorded
    // its result, or for wait_s seconds at most.
    EXPECT_TRUE(platform::RunLoop::main().run_until([&] { return out.reply || out.failed; }, wait_s));
    return out;
  }
  // A new configAPI for each text picks up the gBaseURL in force at the time of the call.
  std::string login_text(const std::string& number, const std::string& password) {
    configAPI api;
    return api.requestSenderWithURL(api.api_LoginCheck, {"action", "zhanghao", "mima"}, {"login", number, password}, 1);
  }
  static std::string alert_message() {
    const auto& shown = ui::AlertView::shown();
    return shown.empty() ? "<none>" : shown.back()->title + "/" + shown.back()->message;
  }

  static inline app_test::AccountServerPeer* server = nullptr;
};

// The request text is split at its first question mark: the part before it is the address and the
// JSON after it is the POST body. The simulator's record of the request shows both halves as they
// arrived.
TEST_F(ServerRequestTest, PostGoesToTheAddressBeforeTheFirstQuestionMark) {
  const std::string text = login_text("13912345678", "pw123456");
  Outcome out = send(text);
  ASSERT_TRUE(out.reply);
  EXPECT_TRUE(out.reply->ok());
  EXPECT_EQ(out.reply->replystr(), "￥12.30");
  EXPECT_EQ(out.reply->member_text("tongzhiIfShow"), "0");
  const auto requests = server->requests();
  ASSERT_FALSE(requests.empty());
  // The newest record is the one just sent; the shared simulator may hold requests of earlier
  // tests before it.
  const app_test::RecordedRequest& r = requests.back();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/QVN2013/LoginCheck.jsp");
  // The body is the bare JSON text, with no form encoding applied despite the content type checked
  // next.
  EXPECT_EQ(r.body, text.substr(text.find('?') + 1));
  EXPECT_EQ(r.headers["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(r.headers["Connection"], "close");
  EXPECT_EQ(r.headers["Accept-Encoding"], "gzip");
  // The 1.0 comes from gAppVersion, set in SetUp.
  EXPECT_EQ(r.headers["User-Agent"], "Kavoro 1.0 (iPhone; iPhone OS 6.1; zh_CN)");
}

// Sends requests in both server modes and compares the verdict, the message and the alert built
// from it. Accepted and refused requests are shown alike, with the server's own text.
TEST_F(ServerRequestTest, RepliesOfBothServerModesAndTheirMessagesShown) {
  struct Case {
    int mode;
    std::string configAPI::*endpoint;
    std::vector<std::string> keys, values;
    bool ok;
    std::string replystr;
  };
  // The order matters, because the cases change the simulator's data. The same K200 recharge
  // appears twice: the first succeeds and uses up the card, the second must be refused. The call
  // list comes back as text with single quotes and an empty last element, and is expected
  // unchanged.
  const std::vector<Case> cases = {
      {1, &configAPI::api_servletLoginCheck, {"action", "zhanghao", "mima"}, {"login", "13912345678", "wrong"}, false,
       "帐号或密码错误"},
      {1, &configAPI::api_servletGetBalance, {"action", "zhanghao", "mima"}, {"query", "13912345678", "pw123456"}, true,
       "￥12.30"},
      {0, &configAPI::api_ClientCall, {"action", "zhanghao", "mima", "duifang", "touchuan"},
       {"call", "13900000009", "pw9", "777", "0"}, false, "RateNotExist"},
      {0, &configAPI::api_IOSClientRechargeCard, {"action", "zhanghao", "kahao", "mima", "kaleixing", "mianzhi"},
       {"mchongzhi", "13900000009", "K100", "C100", "yd", "50"}, true, "充值成功，余额:51.00元"},
      {1, &configAPI::api_servletCardRecharge, {"action", "zhanghao", "mima", "kahao", "cmima", "kaleixing", "mianzhi"},
       {"mchongzhi", "13600000003", "pw3", "K200", "C200", "lt", "30"}, true, "充值成功，余额:35.00元"},
      {1, &configAPI::api_servletCardRecharge, {"action", "zhanghao", "mima", "kahao", "cmima", "kaleixing", "mianzhi"},
       {"mchongzhi", "13600000003", "pw3", "K200", "C200", "lt", "30"}, false, "充值卡无效或已使用"},
      {1, &configAPI::api_GetCallList, {"action", "zhanghao", "qishi", "jiezhi"},
       {"getcalllist", "13912345678", "2014-05-01", "2014-05-31"}, true,
       "[{'beijiao':'777','riqishijian':'2014-05-01 09:30:00','shichang':'65','koufei':'0.20'},{}]"},
  };
  for (const Case& c : cases) {
    // The base address must be set before the configAPI below is created, since the endpoints are
    // fixed at construction.
    gBaseURL = c.mode == 1 ? server->base_url_mode1() : server->base_url_mode0();
    configAPI api;
    Outcome out = send(api.requestSenderWithURL(api.*(c.endpoint), c.keys, c.values, 1));
    ASSERT_TRUE(out.reply) << c.values[0];
    EXPECT_EQ(out.reply->ok(), c.ok) << c.values[0];
    EXPECT_EQ(out.reply->replystr(), c.replystr) << c.values[0];
    EXPECT_EQ(alert_message(), "提示/" + c.replystr);
  }
}

// Each action of the app at the endpoint of each server mode, as the senders list their keys.
TEST_F(ServerRequestTest, EveryActionIsAnsweredInBothServerModes) {
  // Holds one endpoint for each mode. Where both modes share an address, the same member is named
  // twice.
  struct Case {
    std::string configAPI::*mode1;
    std::string configAPI::*mode0;
    std::vector<std::string> keys, values;
  };
  const std::string n = "13912345678", pw = "pw123456";
  // The password change uses the same old and new password, so the later rows, the second mode and
  // the other tests can still log in with it.
  const std::vector<Case> cases = {
      {&configAPI::api_servletLoginCheck, &configAPI::api_LoginCheck, {"action", "zhanghao", "mima"}, {"login", n, pw}},
      {&configAPI::api_servletGetCaptcha, &configAPI::api_GetSMSVerCode, {"action", "zhanghao", "fangshi"},
       {"smsvercode", n, "10"}},
      {&configAPI::api_servletRetrievePswd, &configAPI::api_RetrievePSWD, {"action", "zhanghao"}, {"getpswd", n}},
      {&configAPI::api_servletModifyPswd, &configAPI::api_ModifyPswd, {"action", "zhanghao", "jiumima", "xinmima"},
       {"modpswd", n, pw, pw}},
      {&configAPI::api_servletGetBalance, &configAPI::api_BalanceQuery, {"action", "zhanghao", "mima"}, {"query", n, pw}},
      {&configAPI::api_servletCallBack, &configAPI::api_ClientCall, {"action", "zhanghao", "mima", "duifang", "touchuan"},
       {"call", n, pw, "02012345678", "1"}},
      {&configAPI::api_GetRechargeList, &configAPI::api_GetRechargeList, {"action", "zhanghao", "qishi", "jiezhi"},
       {"getrechargelist", n, "2014-01-01", "2099-12-31"}},
      {&configAPI::api_GetCallList, &configAPI::api_GetCallList, {"action", "zhanghao", "qishi", "jiezhi", "mima"},
       {"getcalllistt", n, "2014-01-01", "2014-12-31", pw}},
      {&configAPI::api_gettn, &configAPI::api_gettn, {"action", "zhanghao", "chongzhijine"}, {"chongzhi", n, "5000"}},
      {&configAPI::api_sign2, &configAPI::api_sign2, {"action", "benji", "jine"}, {"getsign", n, "50"}},
      {&configAPI::api_m_ios_FeedBack, &configAPI::api_m_ios_FeedBack, {"action", "zhanghao", "mima", "fb_content"},
       {"feedback", n, pw, "音质很好"}},
  };
  for (int mode : {0, 1}) {
    gBaseURL = mode == 1 ? server->base_url_mode1() : server->base_url_mode0();
    for (const Case& c : cases) {
      configAPI api;
      Outcome out = send(api.requestSenderWithURL(api.*(mode == 1 ? c.mode1 : c.mode0), c.keys, c.values, 1));
      ASSERT_TRUE(out.reply) << c.values[0] << " mode " << mode;
      EXPECT_TRUE(out.reply->ok()) << c.values[0] << " mode " << mode << ": " << out.reply->text;
      // Sizes are in bytes; this asks only for a message of some substance, as the contents differ
      // by action.
      EXPECT_GE(out.reply->replystr().size(), 2u) << c.values[0];
    }
  }
  // Each action ran once in each mode, so the database must hold two rows, and the count comes
  // back as text. The at() calls throw if the query gave no row, which fails the test instead of
  // reading past the end.
  EXPECT_EQ(server->query("select count(*) from feedback where content = '音质很好'").at(0).at(0), "2");
  EXPECT_EQ(server->query("select count(*) from callbacks where duifang = '02012345678'").at(0).at(0), "2");
  gBaseURL = server->base_url_mode0();
  configAPI api;
  // The action "query" belongs to the balance endpoint, and here it goes to the login address with
  // otherwise valid values.
  Outcome wrong = send(api.requestSenderWithURL(api.api_LoginCheck, {"action", "zhanghao", "mima"}, {"query", n, pw}, 1));
  EXPECT_FALSE(wrong.reply->ok()) << "an endpoint answers only its own actions";
}

// Follows a new user through three requests: ask for a code, register with it, log in with the new
// password. Each step needs the one before, so the replies are checked in between.
TEST_F(ServerRequestTest, RegistrationWithTheSmsCodeTheServiceSent) {
  gBaseURL = server->base_url_mode1();
  configAPI api;
  // Not among the seeded accounts, so that the registration creates it.
  const std::string number = "13700000001";
  Outcome code = send(api.requestSenderWithURL(api.api_servletGetCaptcha, {"action", "zhanghao", "fangshi"},
                                               {"sdvercode", number, "19"}, 1));
  ASSERT_TRUE(code.reply && code.reply->ok());
  // The code is taken from the simulator's SMS file, as a user would read it from the phone; the
  // reply to the request isn't used for it.
  const std::string sms = server->last_sms_code(number);
  ASSERT_EQ(sms.size(), 6u);
  Outcome reg = send(api.requestSenderWithURL(api.api_servletReg, {"action", "zhanghao", "mima", "yanzhengma"},
                                              {"reg", number, "newpw1", sms}, 1));
  ASSERT_TRUE(reg.reply);
  EXPECT_TRUE(reg.reply->ok()) << reg.reply->replystr();
  Outcome login = send(configAPI().requestSenderWithURL(api.api_servletLoginCheck, {"action", "zhanghao", "mima"},
                                                        {"login", number, "newpw1"}, 1));
  // A newly registered account starts with a balance of 0.50 in the simulator.
  EXPECT_EQ(login.reply->replystr(), "￥0.50");
}

// The control file replaces only the "result" member, so the message stays the balance while the
// verdict changes. "ok:1" counts as success because of its first two letters, "OK" and "Ok" do
// not.
TEST_F(ServerRequestTest, SuccessIsAResultBeginningWithOk) {
  const std::pair<const char*, bool> cases[] = {{"ok", true}, {"ok:1", true}, {"OK", false}, {"Ok", false},
                                                {"fail", false}, {"", false}};
  for (const auto& [result, ok] : cases) {
    server->set_control({{"result", result}});
    Outcome out = send(login_text("13912345678", "pw123456"));
    ASSERT_TRUE(out.reply) << result;
    EXPECT_EQ(out.reply->ok(), ok) << result;
    EXPECT_EQ(out.reply->replystr(), "￥12.30") << result;
  }
}

// The same balance is sent with three charset settings. The declared charset decides how the bytes
// are read, so utf-8 and gbk both give the right sign.
TEST_F(ServerRequestTest, CharsetOfTheReply) {
  server->set_control({{"charset", "none"}});
  Outcome latin1 = send(login_text("13912345678", "pw123456"));
  ASSERT_TRUE(latin1.reply);
  // The sign ￥ is the three bytes EF BF A5 in UTF-8, and read one by one as ISO 8859-1 they become
  // ï, ¿ and ¥.
  EXPECT_EQ(latin1.reply->replystr(), "ï¿¥12.30") << "no declared charset reads as ISO 8859-1";
  server->set_control({{"charset", "utf-8"}});
  EXPECT_EQ(send(login_text("13912345678", "pw123456")).reply->replystr(), "￥12.30");
  server->set_control({{"charset", "gbk"}});
  EXPECT_EQ(send(login_text("13912345678", "pw123456")).reply->replystr(), "￥12.30");
}

// An answer did arrive in both cases, so the reply handler runs and not the failure handler. The
// message is empty, and the alert shows just its title.
TEST_F(ServerRequestTest, NonJsonAndServerErrorAreRefusalsWithoutMessage) {
  for (const char* fail : {"not_json", "http500"}) {
    // Clears the alert of the previous pass, so the check below can only see the one from this
    // pass.
    ui::reset_screen_for_testing();
    server->set_control({{"fail", fail}});
    Outcome out = send(login_text("13912345678", "pw123456"));
    ASSERT_TRUE(out.reply) << fail;
    EXPECT_FALSE(out.reply->ok()) << fail;
    EXPECT_EQ(out.reply->replystr(), "") << fail;
    EXPECT_EQ(alert_message(), "提示/") << fail;
  }
}

// Covers two ways of getting no answer, a server that stays silent and an address without a
// server. Both end in the failure handler and the same alert text.
TEST_F(ServerRequestTest, NoAnswerWithinTheTimeoutOrNoServerIsAFailure) {
  platform::Settings::shared().set("accountServer.timeoutSeconds", "1");
  // The server stays silent for 3 seconds, longer than the timeout of 1 second, so the client
  // gives up first.
  server->set_control({{"fail", "no_answer"}, {"hang_seconds", 3}});
  Outcome hung = send(login_text("13912345678", "pw123456"));
  EXPECT_TRUE(hung.failed);
  EXPECT_FALSE(hung.reply);
  EXPECT_EQ(alert_message(), "提示/未连接到服务器！");

  // Removes the first alert, which has the same text and would otherwise satisfy the second check.
  ui::reset_screen_for_testing();
  // Nothing is expected to listen on port 1, so the connection itself fails.
  gBaseURL = "http://127.0.0.1:1/";
  EXPECT_TRUE(send(login_text("13912345678", "pw123456")).failed);
  EXPECT_EQ(alert_message(), "提示/未连接到服务器！");
}

// The wait box around a real request, with the stepped clock for its delay.
TEST_F(ServerRequestTest, WaitBoxOnlyForARequestThatOutlastsTheDelay) {
  // With the virtual clock the delay of the box passes by running the loop, without real waiting.
  platform::clock_use_virtual();
  auto box_shown = [] { return ui::find_text(ui::key_window(), "请稍候") != nullptr; };
  Outcome quick = send(login_text("13912345678", "pw123456"));
  ASSERT_TRUE(quick.reply);
  // Runs well past the delay after the answer has come, to show that the box is not merely late
  // but was called off.
  platform::RunLoop::main().run_for(2.0);
  EXPECT_FALSE(box_shown());

  ui::reset_screen_for_testing();
  // The simulator holds this answer back, so the request is still open when the delay runs out.
  server->set_control({{"fail", "slow"}, {"slow_seconds", 1.0}});
  bool answered = false;
  // No failure handler is given, so if the request fails, answered stays false and the wait below
  // reports it.
  serverRequest::send(login_text("13912345678", "pw123456"), [&](const ServerReply&) { answered = true; }, nullptr);
  platform::RunLoop::main().run_for(1.0);
  EXPECT_TRUE(box_shown());
  // The box's zhezhao view hangs directly in the key window, not in the view of a single screen.
  EXPECT_TRUE(tipsMsg::sharedManager().zhezhao->superview() == &ui::key_window());
  ASSERT_TRUE(platform::RunLoop::main().run_until([&] { return answered; }, 10));
  // The answer alone must take the box away again; nothing in the test closes it.
  EXPECT_FALSE(box_shown());
  platform::RunLoop::main().run_for(0.2);
  // The clock is shared by the whole process, and the tests after this one need real time for
  // their timeouts.
  platform::clock_use_real();
}

// Covers get, which takes a plain address without a JSON part. The version document is read
// through member_text like a reply, while the web pages are judged by status and raw text.
TEST_F(ServerRequestTest, VersionDocumentAndWebPages) {
  std::optional<ServerReply> version;
  serverRequest::get(server->base_url_mode0() + "ios/isoversion.json", [&](const ServerReply& r) { version = r; }, nullptr);
  ASSERT_TRUE(platform::RunLoop::main().run_until([&] { return version.has_value(); }, 10));
  // Matches the version name the simulator was started with in SetUpTestSuite.
  EXPECT_EQ(version->member_text("versionName"), "1.9");
  for (const char* page : {"m/ratedesc.jsp", "m/FAQ.jsp"}) {
    // Declared inside the loop, so each page waits for its own answer and can't be satisfied by
    // the one before.
    std::optional<ServerReply> html;
    serverRequest::get(server->base_url_mode1() + page, [&](const ServerReply& r) { html = r; }, nullptr, false);
    ASSERT_TRUE(platform::RunLoop::main().run_until([&] { return html.has_value(); }, 10));
    EXPECT_EQ(html->status, 200);
    EXPECT_NE(html->text.find("<html>"), std::string::npos);
  }
}

}  // namespace
