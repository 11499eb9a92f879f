// The presenter's page endpoints as a browser uses them: the snapshot, the input, the stream of
// changes, and the refusal of every request that does not come from the page's own address.
#include "platform/presenter/presenter.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/foundation/application.h"
#include "platform/foundation/clock.h"
#include "add_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/window.h"

namespace {

using nlohmann::json;
using platform::RunLoop;

// A login-like form: number and password fields, a login button that asks with an alert, a
// result label, a list of two rows, and a button that waits (as screens do) on the run loop.
class FormScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate,
                   public ui::AlertViewDelegate {
 public:
  // The password is filled in from the start, so every snapshot has a secret that must not show up
  // in it.
  void view_did_load() override {
    number = add_view<ui::TextField>(*this, ui::Rect{20, 80, 280, 30});
    number->placeholder = "手机号码";
    password = add_view<ui::TextField>(*this, ui::Rect{20, 120, 280, 30});
    password->secure = true;
    password->text = "secret99";
    login = add_view<ui::Button>(*this, ui::Rect{20, 160, 280, 40});
    login->set_title("登录");
    // The cancel button has index 0 and the login button index 1, which is what
    // alert_clicked_button tells apart.
    login->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
      ui::AlertView::make("提示", "确定登录吗？", this, "取消", {"登录"})->show();
    });
    wait = add_view<ui::Button>(*this, ui::Rect{20, 210, 280, 40});
    wait->set_title("稍候");
    wait->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
      // Empty unless a test sets it, so touching the button otherwise does nothing.
      if (during_wait) during_wait();
    });
    result = add_view<ui::Label>(*this, ui::Rect{20, 260, 280, 20});
    list = add_view<ui::TableView>(*this, ui::Rect{0, 300, 320, 200});
    list->data_source = this;
    list->delegate = this;
    list->reload_data();
  }
  int number_of_rows(ui::TableView&, int) override { return 2; }
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView&, ui::IndexPath index) override {
    auto cell = ui::make<ui::TableViewCell>();
    cell->text_label->text = index.row == 0 ? "充值10元" : "充值20元";
    return cell;
  }
  // Copies the tapped row's text into the result label, which is how the tests learn that a touch
  // selected a row.
  void did_select_row(ui::TableView& table, ui::IndexPath index) override {
    result->text = table.cell_at(index)->text_label->text;
  }
  void alert_clicked_button(ui::AlertView&, int index) override { result->text = index == 1 ? "已登录" : "已取消"; }

  std::shared_ptr<ui::TextField> number, password;
  std::shared_ptr<ui::Button> login, wait;
  std::shared_ptr<ui::Label> result;
  std::shared_ptr<ui::TableView> list;
  std::function<void()> during_wait;
};

// Searches depth first and returns the first node whose text, or normal button title, is equal to
// the whole string. The pointer leads into the JSON passed in, so that JSON must outlive it. A
// node without text counts as "", so searching for an empty string matches such a node at once.
const json* find_text(const json& node, const std::string& text) {
  if (node.value("text", "") == text) return &node;
  if (node.contains("states") && node["states"]["normal"]["title"] == text) return &node;
  if (!node.contains("subviews")) return nullptr;
  for (const auto& child : node["subviews"])
    if (const json* found = find_text(child, text)) return found;
  return nullptr;
}

class PresenterTest : public ::testing::Test {
 protected:
  // The virtual clock comes first, so run_for moves through time without real waiting. The
  // shortcut is added before the start and is the only one, which gives it index 0.
  void SetUp() override {
    platform::clock_use_virtual();
    ui::reset_screen_for_testing();
    screen = std::make_shared<FormScreen>();
    ui::key_window().set_root_view_controller(screen);
    presenter.add_shortcut("日期", [this] { screen->result->text = "日期页"; });
    ASSERT_TRUE(presenter.start());
    const std::string address = presenter.address();
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    base = address.substr(address.find('/', 7));
    // The page's own origin, without a path, as a browser would send it.
    origin = "http://127.0.0.1:" + std::to_string(presenter.port());
  }
  // The presenter stops while the virtual clock is still in force, and the real clock returns for
  // the tests that follow.
  void TearDown() override {
    presenter.stop();
    platform::clock_use_real();
  }

  // The snapshot the page would draw once the timer has looked at the screen again.
  json snapshot() {
    // Long enough for the presenter's timer to look at the screen and pick up changes made since
    // the last snapshot.
    RunLoop::main().run_for(0.05);
    auto reply = client().Get(base + "snapshot");
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? json::parse(reply->body) : json();
  }
  // The server only queues an accepted input, so the main run loop is run before returning and
  // callers can check the model on the next line. An empty from_origin means the page's own
  // origin, and -1 means that no reply came.
  int post(const json& input, const std::string& from_origin = "") {
    httplib::Headers headers = {{"Origin", from_origin.empty() ? origin : from_origin}};
    auto reply = client().Post(base + "input", headers, input.dump(), "application/json");
    RunLoop::main().run_pending();
    return reply ? reply->status : -1;
  }
  // A new client for each call, with limits that turn a server that never answers into a failed
  // check instead of a hang.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", presenter.port());
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
  }

  platform::presenter::Presenter presenter;
  std::shared_ptr<FormScreen> screen;
  std::string base;  // "/TOKEN/"
  std::string origin;
};

TEST_F(PresenterTest, TheSnapshotShowsTheScreenAndMasksThePassword) {
  ui::AlertView::make("提示", "请输入密码！", nullptr, "确定")->show();
  RunLoop::main().run_for(0.05);
  auto reply = client().Get(base + "snapshot");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");
  // Searched in the raw body, before parsing, so the password would be caught in any field at all.
  EXPECT_EQ(reply->body.find("secret99"), std::string::npos) << "the password never reaches the page";
  json shot = json::parse(reply->body);
  // A reference into shot, so shot has to stay alive while window is used.
  const json& window = shot["window"];
  ASSERT_NE(find_text(window, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), nullptr);
  EXPECT_NE(find_text(window, "登录"), nullptr);
  EXPECT_NE(find_text(window, "充值20元"), nullptr);
  EXPECT_EQ(shot["alerts"][0]["message"], "请输入密码！");

  auto page = client().Get(base);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("presenter.js"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  for (const std::string file : {"presenter.js", "presenter.css"}) {
    auto asset = client().Get(base + file);
    ASSERT_TRUE(asset) << file;
    EXPECT_EQ(asset->status, 200) << file;
  }
}

TEST_F(PresenterTest, TypingTappingAndAnAlertButtonChangeTheModel) {
  // 202 says only that the input was accepted. The focus change checked next comes from the run
  // loop turn inside post.
  EXPECT_EQ(post({{"op", "touch"}, {"id", screen->number->id()}}), 202);
  EXPECT_TRUE(screen->number->is_first_responder());
  // One digit too many is typed and then deleted, so "138 1234 56789" becomes "138 1234 5678".
  post({{"op", "insert"}, {"id", screen->number->id()}, {"text", "138 1234 56789"}});
  post({{"op", "delete_backward"}, {"id", screen->number->id()}});
  EXPECT_EQ(screen->number->text, "138 1234 5678");
  EXPECT_NE(find_text(snapshot()["window"], "138 1234 5678"), nullptr);

  // The touch names the label inside the cell, not the cell or the list, and must still select row
  // 1.
  post({{"op", "touch"}, {"id", screen->list->cell_at({0, 1})->text_label->id()}});
  EXPECT_EQ(screen->result->text, "充值20元");

  post({{"op", "touch"}, {"id", screen->login->id()}});
  const json shot = snapshot();
  ASSERT_EQ(shot["alerts"].size(), 1u);
  EXPECT_EQ(shot["alerts"][0]["buttons"], (json{"取消", "登录"}));
  // The button lies under the alert, so the earlier result has to stay as it was.
  post({{"op", "touch"}, {"id", screen->wait->id()}});
  EXPECT_EQ(screen->result->text, "充值20元") << "the alert takes every touch";
  // The alert is addressed by the id from the snapshot, as a page would do it. Index 1 is the
  // login button.
  post({{"op", "alert_button"}, {"id", shot["alerts"][0]["id"]}, {"index", 1}});
  EXPECT_EQ(screen->result->text, "已登录");
  const json after = snapshot();
  EXPECT_TRUE(after["alerts"].empty());
  EXPECT_NE(find_text(after["window"], "已登录"), nullptr);
}

TEST_F(PresenterTest, MalformedInputIsRefusedWhole) {
  // A real view's id, so a body that uses it is refused for its own defect and not for naming an
  // unknown view.
  const std::string field = std::to_string(screen->number->id());
  for (const std::string& body : std::vector<std::string>{
           "", "{", "[]", "null", R"({"id":)" + field + "}", R"({"op":"tap","id":)" + field + "}",
           R"({"op":"touch"})", R"({"op":"touch","id":0})", R"({"op":"touch","id":-3})", R"({"op":"touch","id":"7"})",
           R"({"op":"insert","id":)" + field + "}", R"({"op":"insert","id":)" + field + R"(,"text":""})",
           R"({"op":"alert_button","id":5,"index":-1})", R"({"op":"scroll_end","id":5,"offset":"x"})",
           R"({"op":"compose_finish","id":5,"result":"maybe"})", R"({"op":"application_state","state":"asleep"})",
           "{\"op\":\"insert\",\"id\":" + field + ",\"text\":\"\xff\xfe\"}",
       }) {
    auto reply = client().Post(base + "input", {{"Origin", origin}}, body, "application/json");
    ASSERT_TRUE(reply) << body;
    EXPECT_EQ(reply->status, 400) << body;
  }
  // Anything queued by mistake would run here and give the field the focus, which the next line
  // rules out.
  RunLoop::main().run_pending();
  EXPECT_FALSE(screen->number->is_first_responder());
  // The counterpart to the refusals: this input carries no view id and is still accepted, because
  // it concerns the application as a whole.
  EXPECT_EQ(post({{"op", "application_state"}, {"state", "background"}}), 202);
  EXPECT_EQ(platform::Application::shared().state(), platform::ApplicationState::Background);
  // The application is shared by the whole process, so its state is put back for later tests.
  platform::Application::shared().set_state(platform::ApplicationState::Active);
}

TEST_F(PresenterTest, RequestsFromAnyOtherAddressAreRefused) {
  const std::string port = std::to_string(presenter.port());
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // Has the form of a token but is not this presenter's, so it must be answered like any unknown
  // path.
  const std::string other_token = "/0123456789abcdef0123456789abcdef/";
  // A wrong path gives 404, and a wrong Host or Origin on the right path gives 403. A GET without
  // an Origin passes. Cutting two characters from base drops the closing slash and the token's
  // last character, so a nearly right token fails too. "localhost" is refused although it names
  // the same machine, and so is the right host without its port.
  const std::vector<Case> cases = {
      {base + "snapshot", {}, 200},
      {base + "snapshot", {{"Origin", origin}}, 200},
      {other_token + "snapshot", {}, 404},
      {"/snapshot", {}, 404},
      {base.substr(0, base.size() - 2) + "/snapshot", {}, 404},
      {base + "snapshot", {{"Host", "localhost:" + port}}, 403},
      {base + "snapshot", {{"Host", "evil.example:" + port}}, 403},
      {base + "snapshot", {{"Host", "127.0.0.1"}}, 403},
      {base + "snapshot", {{"Origin", "http://evil.example"}}, 403},
      {base + "snapshot", {{"Origin", "http://localhost:" + port}}, 403},
      {base + "snapshot", {{"Origin", "null"}}, 403},
  };
  for (const auto& c : cases) {
    auto reply = client().Get(c.path, c.headers);
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, c.status) << c.path << " " << (c.headers.empty() ? "" : c.headers.begin()->second);
  }
  // post also runs the main loop, so an input that had been queued in spite of the 403 would have
  // shown its alert by the next line.
  EXPECT_EQ(post({{"op", "touch"}, {"id", screen->login->id()}}, "http://evil.example"), 403);
  EXPECT_TRUE(ui::AlertView::shown().empty()) << "a refused input changes nothing";
}

TEST_F(PresenterTest, AShortcutOpensItsScreenOnTheMainRunLoop) {
  auto labels = client().Get(base + "shortcuts");
  ASSERT_TRUE(labels);
  EXPECT_EQ(json::parse(labels->body), json::array({"日期"}));

  // Unlike post, this does not run the main loop, so the test can look at the screen between the
  // reply and the opening.
  const auto open = [&](const std::string& which, const std::string& from_origin) {
    auto reply = client().Post(base + "shortcut/" + which, {{"Origin", from_origin}}, "", "text/plain");
    return reply ? reply->status : -1;
  };
  // Shortcuts are addressed by position from 0. With a single one, "1" is past the end, and "x" is
  // no position at all.
  EXPECT_EQ(open("1", origin), 404);
  EXPECT_EQ(open("x", origin), 404);
  EXPECT_EQ(open("0", "http://evil.example"), 403);
  // Shows that none of the three refused requests left work behind.
  RunLoop::main().run_pending();
  EXPECT_EQ(screen->result->text, "");
  EXPECT_EQ(open("0", origin), 202);
  EXPECT_EQ(screen->result->text, "") << "opened on the main run loop, not the server's thread";
  RunLoop::main().run_pending();
  EXPECT_EQ(screen->result->text, "日期页");
}

TEST_F(PresenterTest, InputIsTakenDuringANestedWait) {
  // Gives the number field the focus before the wait begins, so the later insert has a field to
  // type into.
  ASSERT_EQ(post({{"op", "touch"}, {"id", screen->number->id()}}), 202);
  std::string seen_in_wait;
  int typed_status = 0;
  // Runs inside the wait button's handler, itself run by the loop turn in the outer post. The
  // inner post at 0.5 s gets its reply from the server's thread and then runs the loop once more,
  // which applies the text. The read at 0.9 s therefore sees it before the handler has returned.
  screen->during_wait = [&] {
    // A person types while the screen waits on the run loop.
    RunLoop::main().perform_after(0.5, [&] {
      typed_status = post({{"op", "insert"}, {"id", screen->number->id()}, {"text", "139"}});
    });
    RunLoop::main().perform_after(0.9, [&] { seen_in_wait = screen->number->text; });
    // Covers both timers, at 0.5 and 0.9 seconds, before the handler is left.
    RunLoop::main().run_for(1.0);
  };
  post({{"op", "touch"}, {"id", screen->wait->id()}});
  EXPECT_EQ(typed_status, 202);
  EXPECT_EQ(seen_in_wait, "139");
}

TEST(PresenterEvents, OnlyChangedSnapshotsAreSentToAPage) {
  platform::clock_use_virtual();
  ui::reset_screen_for_testing();
  auto label = ui::make<ui::Label>(ui::Rect{0, 100, 320, 20});
  ui::key_window().add_subview(label);
  // The short interval makes for frequent looks at the screen, and the limit of one page lets the
  // second client below be refused.
  platform::presenter::Presenter presenter({.interval_s = 0.05, .max_pages = 1});
  ASSERT_TRUE(presenter.start());
  const std::string address = presenter.address();
  const std::string events = address.substr(address.find('/', 7)) + "events";

  // Shared by both threads, so it is atomic. bodies is not protected: the page thread fills it,
  // and this thread reads it only after the join.
  std::atomic<int> received{0};
  std::vector<std::string> bodies;
  std::thread page([&] {
    httplib::Client c("127.0.0.1", presenter.port());
    c.set_read_timeout(10);
    std::string buffer;
    // A chunk may hold part of an event or several of them, so bytes are gathered and cut at each
    // blank line, with any unfinished rest kept for the next chunk.
    c.Get(events, [&](const char* data, size_t length) {
      buffer.append(data, length);
      for (size_t end; (end = buffer.find("\n\n")) != std::string::npos; buffer.erase(0, end + 2))
        if (buffer.rfind("data: ", 0) == 0) {
          // 6 is the length of "data: ". For "data: {}" and its blank line, end is 8 and the body
          // is the two characters "{}".
          bodies.push_back(buffer.substr(6, end - 6));
          // Counted after the body is stored, so the count never runs ahead of the list.
          ++received;
        }
      // Returning true keeps the stream open. Without it the client would end the request after
      // the first chunk.
      return true;
    });
  });
  // The main loop has to keep running while this thread waits, since the presenter looks at the
  // screen from there.
  ASSERT_TRUE(RunLoop::main().run_until([&] { return received == 1; }, 10)) << "the page gets the screen at once";
  RunLoop::main().run_for(1.0);  // twenty looks at an unchanged screen
  httplib::Client second("127.0.0.1", presenter.port());
  auto refused = second.Get(events);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503) << "pages beyond the limit are refused";
  label->text = "余额:12.30";
  RunLoop::main().run_for(0.05);
  ASSERT_TRUE(RunLoop::main().run_until([&] { return received == 2; }, 10));
  // Time for a repeated snapshot to arrive, so the count of two below would catch one.
  RunLoop::main().run_for(1.0);
  // Must come before the join: the page's Get returns only when the stream ends.
  presenter.stop();  // ends the stream
  page.join();
  ASSERT_EQ(bodies.size(), 2u);
  // The first snapshot was taken before the label had its text, the second after, so the order of
  // sending is checked as well.
  EXPECT_EQ(bodies[0].find("余额"), std::string::npos);
  EXPECT_NE(bodies[1].find("余额:12.30"), std::string::npos);
  platform::clock_use_real();
}

}  // namespace
