// A person uses the page in headless Chromium: reads the screen, taps, types, scrolls, answers
// an alert and a sheet, while the app's main run loop runs the screens. A screenshot of each
// screen visited is kept in the build folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "add_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/presenter/presenter.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/web_view.h"
#include "platform/uikit/window.h"
#include "account_server_peer.h"
#include "testing/support/browser.h"

namespace {

using nlohmann::json;
using platform::RunLoop;
using testing_support::Browser;
using testing_support::wait_until;

// The list a login leads to: twenty amounts; a chosen one asks how to pay in a sheet.
class AmountsScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate,
                      public ui::ActionSheetDelegate {
 public:
  // The data source and delegate are set before reload_data, because the rows are asked of this
  // screen.
  void view_did_load() override {
    navigation_item().set_title("账户充值");
    view().background = ui::Color::rgb(246, 246, 246);
    list = ui::make<ui::TableView>(ui::Rect{0, 64, 320, 504});
    list->data_source = this;
    list->delegate = this;
    view().add_subview(list);
    list->reload_data();
  }
  int number_of_rows(ui::TableView&, int) override { return 20; }
  // The amount follows from the row: row 0 gives 10, row 1 gives 20 and row 19 gives 200.
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView&, ui::IndexPath index) override {
    auto cell = ui::make<ui::TableViewCell>();
    cell->background = ui::Color::white();
    cell->text_label->text = "充值" + std::to_string((index.row + 1) * 10) + "元";
    cell->text_label->bold = true;
    cell->text_label->font_size = 16;
    cell->accessory = ui::CellAccessory::DisclosureIndicator;
    return cell;
  }
  // The choice is read back from the cell's label, so the test compares the very text the person
  // tapped. add_button returns the new button's index, which makes the bank card 0 and the closing
  // button 1.
  void did_select_row(ui::TableView& table, ui::IndexPath index) override {
    table.deselect_row(index, true);
    chosen = table.cell_at(index)->text_label->text;
    auto sheet = std::make_shared<ui::ActionSheet>("充值方式", this);
    sheet->add_button("银行卡");
    sheet->cancel_button_index = sheet->add_button("关闭");
    sheet->show_in_view(view());
  }
  // The test waits for this count to leave zero to know that the page's scroll has reached the
  // app.
  void did_end_decelerating(ui::TableView&) override { ++scrolls; }
  void sheet_clicked_button(ui::ActionSheet&, int index) override { sheet_choice = index; }
  std::shared_ptr<ui::TableView> list;
  std::string chosen;
  // Button indexes start at 0, so -1 means no answer yet.
  int sheet_choice = -1;
  int scrolls = 0;
};

// A login form: the number and the password, a login button that wants both.
class LoginForm : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  // Of the images named here only "logo" is put in the test's bundle. The other two are missing on
  // purpose, so the test can see what the page draws in their place.
  void view_did_load() override {
    navigation_item().set_title("登录");
    view().background = ui::Color::white();
    logo = add_view<ui::ImageView>(*this, ui::Rect{130, 80, 60, 60});
    logo->image = ui::Image::named("logo");
    add_view<ui::ImageView>(*this, ui::Rect{20, 310, 24, 24})->image = ui::Image::named("check_no");
    number = add_view<ui::TextField>(*this, ui::Rect{20, 160, 280, 36});
    number->placeholder = "手机号码";
    password = add_view<ui::TextField>(*this, ui::Rect{20, 206, 280, 36});
    password->placeholder = "密码";
    password->secure = true;
    // Only the password field reports to this form, so the return key ends editing there through
    // should_return.
    password->delegate = this;
    login = add_view<ui::Button>(*this, ui::Rect{20, 260, 280, 44});
    login->set_title("登录");
    login->set_background_image(ui::Image::named("butbg2"));
    login->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { log_in(); });
    remember = add_view<ui::Switch>(*this, ui::Rect{249, 310, 51, 31});
    help = add_view<ui::WebView>(*this, ui::Rect{20, 350, 280, 150});
    // The address is read while the view loads, so help_url has to be set before the form becomes
    // part of the window.
    help->load_request(help_url);
  }
  // An empty password shows the alert and goes no further. Otherwise the new screen is kept in a
  // field as well as pushed, so the test can reach its list and counters.
  void log_in() {
    if (password->text.empty()) {
      ui::AlertView::make("提示", "请输入密码！", nullptr, "确定")->show();
      return;
    }
    amounts = std::make_shared<AmountsScreen>();
    navigation_controller()->push(amounts, true);
  }
  bool should_return(ui::TextField& field) override {
    field.resign_first_responder();
    return true;
  }
  void touches_ended() override { view().end_editing(); }
  std::string help_url;
  std::shared_ptr<ui::ImageView> logo;
  std::shared_ptr<ui::WebView> help;
  std::shared_ptr<ui::TextField> number, password;
  std::shared_ptr<ui::Button> login;
  std::shared_ptr<ui::Switch> remember;
  std::shared_ptr<AmountsScreen> amounts;
};

// The app's main run loop on a thread of its own, so the test can act as the person.
class AppLoop {
 public:
  // The loop ends when done_ is set, or after 600 seconds if the test never stops it.
  void start() {
    thread_ = std::thread([this] { RunLoop::main().run_until([this] { return done_.load(); }, 600); });
  }
  // Does nothing if start was never reached, as when SetUp fails early and TearDown still runs.
  // The flag is set before the empty post, so that the loop, given something to run, finds it
  // already true when it looks again.
  void stop() {
    if (!thread_.joinable()) return;
    done_ = true;
    RunLoop::main().post([] {});
    thread_.join();
  }
  // Runs `read` on the main run loop and answers what it returned.
  template <class F>
  auto on_main(F read) -> decltype(read()) {
    // The packaged task carries the return value, or an exception, back to the calling thread. The
    // loop must be running, and the call must come from another thread: on the loop's own thread
    // get() would wait for a task that can never start.
    std::packaged_task<decltype(read())()> task(std::move(read));
    auto result = task.get_future();
    RunLoop::main().post([&task] { task(); });
    return result.get();
  }
  // Waits until `condition`, read on the main run loop, holds.
  template <class F>
  bool wait_for(F condition, double timeout_s = 10) {
    // Each poll is a separate trip to the main run loop, so the condition never reads the screens
    // from the test's thread, and the loop is free to work between polls.
    return wait_until([&] { return on_main(condition); }, timeout_s);
  }

 private:
  std::thread thread_;
  // Written by the test's thread and read by the loop's thread, hence atomic.
  std::atomic<bool> done_{false};
};

// A blue 4 by 4 pixel PNG.
constexpr unsigned char kLogoPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xd0, 0x2f, 0xb9, 0xf8, 0x1f, 0x19, 0x33, 0x90, 0x2e, 0x00, 0x00, 0x1e, 0x87,
    0x27, 0x31, 0x9c, 0x99, 0x6c, 0xab, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(kArtifacts);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything looks for it. The screen asks for it as plain "logo".
    std::ofstream(bundle.file("logo@2x.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(kLogoPng), sizeof kLogoPng);
    platform::Settings::shared().set("bundle.resourcePath", bundle.path());
    ui::reset_screen_for_testing();
    ASSERT_TRUE(account_server.running()) << account_server.log();
    // From here until app.start() this thread is the only one using the screens, so they are built
    // directly. Later reads of the model go through on_main or wait_for.
    form = std::make_shared<LoginForm>();
    form->help_url = account_server.base_url_mode0() + "m/FAQ.jsp";
    ui::key_window().background = ui::Color::white();
    ui::key_window().set_root_view_controller(std::make_shared<ui::NavigationController>(form));
    // The order matters: the address is asked for only once the presenter has started, and the
    // app's loop is already turning when the browser opens the page.
    ASSERT_TRUE(presenter.start());
    app.start();
    ASSERT_TRUE(browser.start()) << browser.log();
    ASSERT_TRUE(browser.open(presenter.address()));
  }
  // The browser goes first so that no page is left talking to the presenter. The loop's thread is
  // joined next, and only then does this thread stop the presenter.
  void TearDown() override {
    browser.stop();
    app.stop();
    presenter.stop();
    platform::Settings::shared().remove("bundle.resourcePath");
  }
  // A failed ASSERT in a helper like this one leaves the helper only, and the test goes on with
  // its next line.
  void keep_screenshot(const std::string& name) {
    auto phone = browser.find_css("#phone");
    ASSERT_TRUE(phone);
    EXPECT_TRUE(browser.screenshot(*phone, kArtifacts + "/" + name + ".png")) << name;
  }
  // The page draws the field as the one that takes the keys: a person types once they see that.
  bool shows_focus(const std::shared_ptr<ui::TextField>& field) {
    // The page marks each drawn view with the model's id in data-id, which lets a test find the
    // exact element for a view it holds.
    const uint64_t id = app.on_main([&] { return field->id(); });
    return browser.find_css("[data-id='" + std::to_string(id) + "'] .field.focused").has_value();
  }
  void tap_text(const std::string& text) {
    auto element = browser.find_text(text);
    ASSERT_TRUE(element) << text;
    ASSERT_TRUE(browser.click(*element)) << text;
  }

  // Screenshots go here and not into the temporary bundle folder, so they outlast the test.
  const std::string kArtifacts = SOFTPHONE_ARTIFACT_DIR;
  testing_support::TempDir bundle{"presenter-bundle"};
  app_test::AccountServerPeer account_server;
  std::shared_ptr<LoginForm> form;
  platform::presenter::Presenter presenter;
  AppLoop app;
  Browser browser;
};

TEST_F(BrowserTest, APersonLogsInAndChoosesAnAmount) {
  ASSERT_TRUE(browser.find_text("手机号码")) << "the form is drawn";
  const std::string logo_id = std::to_string(app.on_main([&] { return form->logo->id(); }));
  auto logo = browser.find_css("[data-id='" + logo_id + "'] .own");
  ASSERT_TRUE(logo);
  EXPECT_TRUE(wait_until(
      [&] {
        // Polled, since the style may not name the image yet when the element first appears.
        const json drawn = browser.run_script("return getComputedStyle(arguments[0]).backgroundImage",
                                              json::array({Browser::as_argument(*logo)}));
        return drawn.dump().find("bundle/logo") != std::string::npos;
      },
      10))
      << "an image the bundle has is drawn from its file";
  EXPECT_TRUE(browser.find_text("check_no")) << "a missing one is drawn as its name";
  EXPECT_TRUE(browser.find_css(".face > .background.shape")) << "a missing button background as a plain shape";
  // A web page is shown from its text in a frame of its own origin that runs no scripts.
  auto frame = browser.find_css("iframe.web-page");
  ASSERT_TRUE(frame);
  // run_script hands this array to the script, where the frame becomes arguments[0].
  const json frame_argument = json::array({Browser::as_argument(*frame)});
  EXPECT_TRUE(wait_until(
      [&] { return browser.run_script("return arguments[0].srcdoc.includes('常见问题及帮助')", frame_argument) == true; },
      10));
  // The browser gives null for contentDocument when the frame's origin differs from the page's,
  // which shows that the two are kept apart.
  EXPECT_EQ(browser.run_script("return [arguments[0].getAttribute('sandbox'), arguments[0].contentDocument === null]",
                               frame_argument),
            json::array({"", true}));
  keep_screenshot("login-form");

  tap_text("手机号码");
  // Keys go to whatever has the focus, so typing waits until the page has drawn the field as
  // focused.
  ASSERT_TRUE(shows_focus(form->number));
  ASSERT_TRUE(browser.type("138 1234 5678\uE003"));
  ASSERT_TRUE(app.wait_for([&] { return form->number->text == "138 1234 567"; }))
      << app.on_main([&] { return form->number->text; });

  tap_text("登录");
  ASSERT_TRUE(browser.find_text("请输入密码！")) << "the alert is drawn";
  keep_screenshot("login-alert");
  tap_text("确定");
  // The next tap has to reach the form, so the alert must be gone from the model first.
  ASSERT_TRUE(app.wait_for([] { return ui::AlertView::shown().empty(); }));

  tap_text("密码");
  ASSERT_TRUE(shows_focus(form->password));
  ASSERT_TRUE(browser.type("pw123456\uE007"));
  ASSERT_TRUE(app.wait_for([&] { return form->password->text == "pw123456" && !form->password->is_first_responder(); }));
  // Eight bullets stand for the eight characters of pw123456.
  ASSERT_TRUE(browser.find_text("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022")) << "the password shows as its length";
  EXPECT_EQ(browser.page_source().find("pw123456"), std::string::npos) << "the password never reaches the page";

  tap_text("登录");
  ASSERT_TRUE(browser.find_text("充值20元")) << "the list is drawn";
  keep_screenshot("amounts");
  // form->amounts exists only after a login that went through, which the drawn list has just
  // shown.
  const std::string list_id = std::to_string(app.on_main([&] { return form->amounts->list->id(); }));
  auto list = browser.find_css("[data-id='" + list_id + "']");
  ASSERT_TRUE(list);
  ASSERT_TRUE(browser.scroll(*list, 300));
  // The count rises when the scroll comes to rest, so the offset read next is a settled one.
  ASSERT_TRUE(app.wait_for([&] { return form->amounts->scrolls > 0; })) << "the app hears where the scroll rests";
  EXPECT_GT(app.on_main([&] { return form->amounts->list->content_offset.y; }), 0);

  // This amount is row 9, since (9 + 1) * 10 is 100.
  tap_text("充值100元");
  ASSERT_TRUE(browser.find_text("银行卡")) << "the sheet is drawn";
  keep_screenshot("amounts-sheet");
  tap_text("关闭");
  // The closing button was added second, so its index is 1.
  ASSERT_TRUE(app.wait_for([&] { return form->amounts->sheet_choice == 1; }));
  EXPECT_EQ(app.on_main([&] { return form->amounts->chosen; }), "充值100元");
}

TEST_F(BrowserTest, ASwitchIsDrawnByItsStateAndAClickFlipsIt) {
  const std::string id = std::to_string(app.on_main([&] { return form->remember->id(); }));
  // Finding the switch first gives the next check its meaning: a missing .on then says that the
  // switch is off, not that it is still undrawn.
  ASSERT_TRUE(browser.find_css("[data-id='" + id + "'] .switch"));
  // The short limit keeps this quick, because the element is expected not to be there.
  EXPECT_FALSE(browser.find_css("[data-id='" + id + "'] .switch.on", 0.5));
  auto drawn = browser.find_css("[data-id='" + id + "'] .switch");
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(browser.click(*drawn));
  // The model is checked before the page, which separates a click that never arrived from a change
  // that was not drawn.
  ASSERT_TRUE(app.wait_for([&] { return form->remember->on; }));
  ASSERT_TRUE(browser.find_css("[data-id='" + id + "'] .switch.on"));
  keep_screenshot("switch-on");
}

}  // namespace
