// The demo's peers on the account-server simulator's accounts: kamailio (auth_db over the
// simulator's SQLite file) and the scrambling relay read the one accounts table. A subscriber in
// account scrambling mode calls the echo host's 5-digit number with the caller-ID prefix and hears
// its speech come back; a password changed through the account server is the one both take next.
#include <gtest/gtest.h>

#include <string>

#include "account_server_peer.h"
#include "testing/support/kamailio.h"
#include "testing/support/scramble_relay.h"
#include "testing/support/sipcall_process.h"
#include "testing/support/sox_measure.h"
#include "testing/support/speech_wav.h"

namespace {

using nlohmann::json;
using testing_support::SipcallProcess;

constexpr const char* kSubscriber = "13912345678";
constexpr const char* kPassword = "pw123456";
constexpr const char* kEcho = "12345";
constexpr const char* kEchoPassword = "echo4321";

class AccountsPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.log();
    const std::string accounts = server_.state_dir() + "/accounts.db";
    testing_support::KamailioOptions registrar;
    registrar.accounts_db = accounts;
    registrar.strip_prefixes = {"90"};
    ASSERT_TRUE(kamailio_.start(registrar)) << kamailio_.log();
    testing_support::RelayOptions relay;
    relay.mode = "account";
    relay.accounts_db = accounts;
    ASSERT_TRUE(relay_.start(kamailio_.port(), relay)) << relay_.log();
  }

  // A host of `user` through the relay in account mode; true once it registered.
  bool registered(SipcallProcess* host, const std::string& user, const std::string& password,
                  std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--server", relay_.address(), "--user", user, "--scramble", "account"});
    return host->start(user, password, arguments) > 0 && host->wait_line("registration 2 200", 8000);
  }
  // The account server's own password change, as the app asks for it.
  void change_password(const std::string& from, const std::string& to) {
    const json request = {{"action", "modpswd"}, {"zhanghao", kSubscriber}, {"jiumima", from}, {"xinmima", to},
                          {"banbenhao", "1.0"}};
    testing_support::TempDir dir;
    ASSERT_EQ(0, testing_support::run_to_completion({"curl", "-sS", "--max-time", "5", "--data-binary", request.dump(),
                                                     server_.base_url_mode0() + "QVN2013/ModifyPswd.jsp"},
                                                    dir.file("curl.log"), 10000));
    ASSERT_EQ(server_.query("select mima from accounts where zhanghao='" + std::string(kSubscriber) + "'"),
              (std::vector<std::vector<std::string>>{{to}}));
  }

  app_test::AccountServerPeer server_{{{"accounts",
                                        {{{"zhanghao", kSubscriber}, {"mima", kPassword}, {"yue", "12.30"}},
                                         {{"zhanghao", kEcho}, {"mima", kEchoPassword}}}}}};
  testing_support::Kamailio kamailio_;
  testing_support::ScrambleRelayProcess relay_;
  testing_support::TempDir dir_;
};

TEST_F(AccountsPeersTest, TheSubscriberHearsItsSpeechBackFromTheEchoNumber) {
  const double spoken = testing_support::make_speech_wav(dir_.file("speech.wav"), "one two three four five", 3);
  ASSERT_GT(spoken, 1.0) << "espeak-ng made the speech";
  SipcallProcess echo, subscriber;
  ASSERT_TRUE(registered(&echo, kEcho, kEchoPassword, {"--answer", "--echo"})) << echo.log() << relay_.log();
  ASSERT_TRUE(registered(&subscriber, kSubscriber, kPassword,
                         {"--call", std::string("90") + kEcho, "--hangup-after", "4", "--play", dir_.file("speech.wav"),
                          "--record", dir_.file("heard.wav")}))
      << subscriber.log() << relay_.log();
  ASSERT_EQ(0, subscriber.wait(20000)) << subscriber.log();
  EXPECT_EQ(0, echo.wait(10000)) << echo.log();
  EXPECT_TRUE(echo.has_line(std::string("new_call 1 ") + kSubscriber + " 0")) << echo.log();
  EXPECT_FALSE(relay_.lines_with(std::string("user=") + kSubscriber + " | INVITE sip:90" + kEcho + "@").empty())
      << relay_.log();
  EXPECT_TRUE(relay_.lines_with("dropped").empty()) << relay_.log();
  const testing_support::Measure echoed = testing_support::MeasureWav(dir_.file("heard.wav"), 1.2, spoken - 0.4);
  EXPECT_GT(echoed.rms_db, -35) << echoed.sox_output;
}

TEST_F(AccountsPeersTest, APasswordChangedThroughTheAccountServerIsTheOneBothTakeNext) {
  change_password(kPassword, "pw654321");
  SipcallProcess old_password, new_password;
  // Straight to kamailio, whose refusal is quick: the relay would scramble its answers with the new
  // password, which the phone cannot read.
  ASSERT_GT(old_password.start("old", kPassword, {"--server", kamailio_.address(), "--user", kSubscriber, "--answer"}),
            0);
  EXPECT_EQ(3, old_password.wait(15000)) << old_password.log();
  EXPECT_TRUE(old_password.has_line("failed: could not register: wrong credentials (code 403)")) << old_password.log();
  EXPECT_TRUE(registered(&new_password, kSubscriber, "pw654321", {"--answer", "--timeout", "3"}))
      << new_password.log() << relay_.log();
  EXPECT_TRUE(relay_.lines_with("dropped").empty()) << relay_.log();
}

}  // namespace
