// The app program started by a URL of its scheme, as the wallet service's return opens it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/url.h"
#include "platform/payments/wallet_payment.h"
#include "testing/support/browser.h"
#include "testing/support/files.h"
#include "testing/support/peer_process.h"

namespace {

using platform::payments::WalletPayment;
using testing_support::PeerProcess;
using testing_support::TempDir;

// Each test gets a temporary folder that holds the settings, the program's own folders and its
// log. The program runs as a child process and is judged by its exit status and log text alone.
class SoftphoneOpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's own folders, no account server and no Secret Service: nothing leaves the test.
    const nlohmann::json settings = {{"normalBaseURL", "http://127.0.0.1:9/"},
                                     {"app.documentsPath", home.file("documents")},
                                     {"addressbook.path", home.file("none.vcf")}};
    // The unnamed stream closes at the end of this statement, so the settings are completely
    // written before any program reads them.
    std::ofstream(home.file("settings.json")) << settings.dump();
  }
  // Starts the program with the arguments and waits until it is up; its log after that.
  std::string runWith(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"env", "SOFTPHONE_SETTINGS=" + home.file("settings.json"),
                                     "XDG_CONFIG_HOME=" + home.file("config"), "XDG_DATA_HOME=" + home.file("data"),
                                     "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kavoro-bus", SOFTPHONE_PROGRAM};
    // They follow the program's path, so env hands them on to the program instead of reading them
    // itself.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    PeerProcess softphone;
    EXPECT_TRUE(softphone.start(argv, home.file("softphone.log")));
    // The program counts as up once its log holds this text, within 20 s. A miss is recorded but
    // does not end the run, so the program is still stopped.
    EXPECT_TRUE(testing_support::wait_until([&] { return softphone.log().find("in a browser") != std::string::npos; }, 20))
        << softphone.log();
    // Stopping comes before the final read of the log, so what the program writes up to its exit
    // is in the returned text.
    EXPECT_EQ(softphone.stop(), 0) << softphone.log();
    return softphone.log();
  }
  // The result text is percent-encoded because it forms the whole query; only the host differs
  // between callers.
  static std::string returnUrl(const std::string& host) {
    return "AlipaySdkKavoro://" + host + "/?" + platform::percent_encoded(WalletPayment::resultText(9000, "order"));
  }

  TempDir home{"softphone-url"};
};

TEST_F(SoftphoneOpenUrlTest, TheReturnUrlOfTheArgumentReachesTheHandler) {
  const std::string read = "wallet payment returned with status 9000";
  EXPECT_NE(runWith({"--open-url", returnUrl("safepay")}).find(read), std::string::npos);
  // The host is compared with case: "SafePay" still starts and ends normally, but the status line
  // must be absent.
  EXPECT_EQ(runWith({"--open-url", returnUrl("SafePay")}).find(read), std::string::npos) << "ignored";
}

TEST_F(SoftphoneOpenUrlTest, OtherArgumentsAreRefusedWithTheUsage) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--open-url"}, {"--url", "x"}, {"--open-url", "a", "b"}}) {
    std::vector<std::string> argv = {SOFTPHONE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Each refused command line must end by itself with status 2 within 5 s: a missing URL, an
    // unknown option, one argument too many.
    EXPECT_EQ(testing_support::run_to_completion(argv, home.file("usage.log"), 5000), 2);
  }
  const std::string text = testing_support::read_file(home.file("usage.log"));
  EXPECT_NE(text.find("usage: softphone [--open-url URL]"), std::string::npos);
}

}  // namespace
