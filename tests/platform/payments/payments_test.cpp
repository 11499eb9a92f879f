// The two payment packages as the recharge screens use them: each presents its own screen, a
// person or a test chooses the result there, and the result comes back as each package promises.
#include <gtest/gtest.h>

#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url.h"
#include "platform/payments/bank_card_payment.h"
#include "platform/payments/payment_screen.h"
#include "platform/payments/wallet_payment.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using platform::payments::BankCardPayment;
using platform::payments::PaymentScreen;
using platform::payments::WalletPayment;
using platform::payments::WalletResult;

// Both callbacks append to one list, so a test reads either package's answer the same way. A test
// that goes through several results clears the list between rounds.
class Listener : public platform::payments::BankCardPaymentDelegate {
 public:
  void bankCardPaymentResult(const std::string& result) override { results.push_back(result); }
  // Not part of the delegate interface: the tests pass its address to payOrder beside a weak
  // pointer to the listener.
  void paymentResult(const std::string& text) { results.push_back(text); }
  std::vector<std::string> results;
};

class PaymentsTest : public ::testing::Test {
 protected:
  // The key window is shared by the whole process, so it is reset before this test's own root
  // controller goes in.
  void SetUp() override {
    ui::reset_screen_for_testing();
    ui::key_window().set_root_view_controller(root);
  }
  // The wallet setting and the URL handler are process-wide and would carry over into the next
  // test. The handler must go as well because it captures a local vector of its test by reference.
  void TearDown() override {
    platform::Settings::shared().remove("payments.walletAppInstalled");
    platform::Application::shared().set_open_url_handler({});
    ui::reset_screen_for_testing();
  }
  // Null both when nothing is presented and when the presented controller is some other kind of
  // screen, so ASSERT_TRUE(shown()) checks both at once.
  PaymentScreen* shown() const { return dynamic_cast<PaymentScreen*>(root->presented()); }
  // Taps the result on the shown package screen.
  bool choose(const std::string& result) {
    // False means no package screen, no view with that text, or a tap that was not taken.
    if (!shown()) return false;
    ui::View* button = ui::find_text(shown()->view(), result);
    return button && ui::tap(*button);
  }

  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  // The tests hold the listener here and can drop it in the middle of a payment with reset().
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(PaymentsTest, BankCardScreenHandsTheChosenResultToTheDelegateOnceGone) {
  // Each round needs the previous one to have dismissed its screen and cleared the results, or its
  // first checks would see old state.
  for (const std::string result : {"success", "fail", "cancel"}) {
    SCOPED_TRACE(result);
    BankCardPayment::start("201405011230450001", "00", *root, listener);
    ASSERT_TRUE(shown());
    const auto texts = ui::visible_texts(shown()->view());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "交易流水号：201405011230450001"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "模式：00"), texts.end());
    ASSERT_EQ(shown()->resultButtons().size(), 3u);
    EXPECT_TRUE(listener->results.empty()) << "nothing before a choice";
    ASSERT_TRUE(choose(result));
    // No run loop turn lies between the tap and these checks, so the dismissal and the delivery
    // both happen within the tap.
    EXPECT_EQ(root->presented(), nullptr);
    EXPECT_EQ(listener->results, std::vector<std::string>{result});
    listener->results.clear();
  }
}

TEST_F(PaymentsTest, ADelegateGoneByTheResultHearsNothing) {
  BankCardPayment::start("tn", "00", *root, listener);
  // Taken before the reset, so that expired() afterwards proves nothing else kept the listener
  // alive, the payment screen included.
  std::weak_ptr<Listener> gone = listener;
  listener.reset();
  ASSERT_TRUE(choose("success"));
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(root->presented(), nullptr);
}

TEST_F(PaymentsTest, WalletResultsComeBackToTheTargetInsideTheApp) {
  struct Case {
    const char* choice;
    int status;
  };
  for (const Case& c : {Case{"success", 9000}, Case{"fail", 4000}, Case{"cancel", 6001}}) {
    SCOPED_TRACE(c.choice);
    // The order holds quotes and an ampersand, so comparing it at the end also checks that the
    // result text carries such characters unchanged.
    WalletPayment::payOrder("partner=\"2088\"&total_fee=\"50\"", "AlipaySdkKavoro", std::weak_ptr<Listener>(listener),
                            &Listener::paymentResult);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(choose(c.choice));
    EXPECT_EQ(root->presented(), nullptr);
    ASSERT_EQ(listener->results.size(), 1u);
    const auto result = WalletPayment::resultFromText(listener->results[0]);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->statusCode, c.status);
    EXPECT_EQ(result->order, "partner=\"2088\"&total_fee=\"50\"");
    listener->results.clear();
  }
}

TEST_F(PaymentsTest, FromTheWalletAppTheResultReturnsThroughTheAppScheme) {
  // This setting switches payOrder to the path where the result comes back as an opened URL
  // instead of a call on the target.
  platform::Settings::shared().set("payments.walletAppInstalled", "1");
  std::vector<std::string> opened;
  platform::Application::shared().set_open_url_handler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  WalletPayment::payOrder("order&x=\"1\"", "AlipaySdkKavoro", std::weak_ptr<Listener>(listener), &Listener::paymentResult);
  ASSERT_TRUE(choose("success"));
  EXPECT_TRUE(opened.empty()) << "the wallet app returns later, as another app";
  // The URL is opened from a task queued on the main run loop, so nothing is recorded until that
  // queue runs.
  platform::RunLoop::main().run_pending();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(listener->results.empty()) << "the target hears nothing on this path";
  const auto url = platform::parse_url(opened[0]);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "AlipaySdkKavoro");
  EXPECT_EQ(url->host, "safepay");
  // The whole result text travels percent-encoded as the query and is decoded before it is read.
  // The ampersand and quotes in the order show that they survive the trip.
  const auto text = platform::percent_decoded_utf8(url->query);
  ASSERT_TRUE(text);
  const auto result = WalletPayment::resultFromText(*text);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->statusCode, 9000);
  EXPECT_EQ(result->order, "order&x=\"1\"");
}

TEST(WalletResultReader, ReadsOnlyItsOwnResults) {
  const auto paid = WalletPayment::resultFromText(WalletPayment::resultText(9000, "o"));
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->statusCode, 9000);
  EXPECT_EQ(paid->memo, "支付成功");
  // A negative whole number is still a status, and a memo of the wrong type reads as empty instead
  // of spoiling the result.
  const auto odd = WalletPayment::resultFromText(R"({"status":-1,"memo":5})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->statusCode, -1);
  EXPECT_EQ(odd->memo, "");
  // The status must be a whole number that fits: 4294967296 is 2^32 and would be cut to 0 in 32
  // bits, and 18446744073709551615 is 2^64-1 and would turn into -1. Quoted, fractional, cut-off
  // and non-UTF-8 input is refused too.
  for (const char* unreadable : {"", "resultStatus={9000}", "[9000]", "{}", R"({"status":"9000"})",
                                 R"({"status":9000.5})", R"({"status":4294967296})", R"({"status":18446744073709551615})",
                                 "{\"status\":9000", "\xff\xfe"})
    EXPECT_FALSE(WalletPayment::resultFromText(unreadable)) << unreadable;
}

}  // namespace
