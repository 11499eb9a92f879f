// The screen as a presenter receives it: the tree with stable ids, looks, texts and states, the
// alerts and sheets over it, and no secret text.
#include "platform/uikit/screen_snapshot.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/application.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/window.h"

namespace {

using namespace ui;
using nlohmann::json;

// A form under a navigation bar: a titled label, a strip button, a password field and a list.
class FormScreen : public ViewController, public TableViewDataSource {
 public:
  void view_did_load() override {
    navigation_item().set_title("登录");
    back = make<Button>(Button::Type::Custom, Rect{0, 0, 27, 23});
    navigation_item().set_left_view(back);
    label = make<Label>(Rect{10, 70, 300, 20});
    label->text = "余额:12.30";
    label->bold = true;
    label->alignment = TextAlignment::Center;
    label->text_color = Color::rgb(164, 225, 171);
    view().add_subview(label);
    strip = make<Button>(Button::Type::Custom, Rect{80, 518, 80, 50});
    strip->set_title("通讯录");
    strip->set_image(Image::named("ye2"));
    strip->set_image(Image::named("ye2d"), ControlState::Highlighted);
    strip->set_title_color(Color::rgb(202, 25, 25), ControlState::Highlighted);
    strip->title_edge_insets = {33, -20, 0, 0};
    strip->background = Color::rgb(42, 52, 64);
    view().add_subview(strip);
    password = make<TextField>(Rect{20, 100, 280, 30});
    password->secure = true;
    password->placeholder = "密码";
    password->border_width = 0.6;
    password->border_color = Color::rgb(170, 170, 170);
    view().add_subview(password);
    list = make<TableView>(Rect{0, 140, 320, 300});
    list->data_source = this;
    view().add_subview(list);
    list->reload_data();
    hidden_box = make<View>(Rect{0, 0, 10, 10});
    hidden_box->hidden = true;
    hidden_box->add_subview(make<Label>());
    view().add_subview(hidden_box);
  }
  int number_of_rows(TableView&, int) override { return 1; }
  std::shared_ptr<TableViewCell> cell_for_row(TableView&, IndexPath) override {
    auto cell = make<TableViewCell>();
    cell->text_label->text = "充值10元";
    cell->accessory = CellAccessory::DisclosureIndicator;
    return cell;
  }
  std::string title_for_header(TableView&, int) override { return "金额"; }
  std::shared_ptr<Button> back, strip;
  std::shared_ptr<Label> label;
  std::shared_ptr<TextField> password;
  std::shared_ptr<TableView> list;
  std::shared_ptr<View> hidden_box;
};

// The snapshot of the view with the id, found anywhere under `node`.
const json* find_id(const json& node, uint64_t id) {
  if (node["id"] == id) return &node;
  if (!node.contains("subviews")) return nullptr;
  for (const auto& child : node["subviews"])
    if (const json* found = find_id(child, id)) return found;
  return nullptr;
}

void collect_ids(const json& node, std::vector<uint64_t>& out) {
  out.push_back(node["id"]);
  if (node.contains("subviews"))
    for (const auto& child : node["subviews"]) collect_ids(child, out);
}

class ScreenSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen_for_testing();
    screen = std::make_shared<FormScreen>();
    key_window().set_root_view_controller(std::make_shared<NavigationController>(screen));
  }
  const json& of(const View& view) {
    const json* found = find_id(snapshot["window"], view.id());
    EXPECT_NE(found, nullptr) << view.kind();
    static const json none;
    return found ? *found : none;
  }
  std::shared_ptr<FormScreen> screen;
  json snapshot;
};

TEST_F(ScreenSnapshotTest, SecureTextLeavesOnlyItsLength) {
  screen->password->text = "密码pw1234";
  screen->password->become_first_responder();
  snapshot = screen_snapshot();
  EXPECT_EQ(of(*screen->password)["text"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(of(*screen->password)["focused"], true);
  EXPECT_EQ(of(*screen->password)["placeholder"], "密码");
  EXPECT_EQ(snapshot.dump().find("pw1234"), std::string::npos);
  screen->password->secure = false;
  EXPECT_NE(screen_snapshot().dump().find("pw1234"), std::string::npos) << "only secure text is masked";
}

TEST_F(ScreenSnapshotTest, ViewsKeepTheirIdsAndCarryTheirLook) {
  snapshot = screen_snapshot();
  std::vector<uint64_t> ids;
  collect_ids(snapshot["window"], ids);
  EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()).size(), ids.size()) << "ids are unique";
  EXPECT_EQ(snapshot["window"]["id"], key_window().id());
  EXPECT_EQ(snapshot["screen"], (json{{"width", 320}, {"height", 568}}));

  const json& label = of(*screen->label);
  EXPECT_EQ(label["kind"], "Label");
  EXPECT_EQ(label["frame"], json::array({10, 70, 300, 20}));
  EXPECT_EQ(label["text"], "余额:12.30");
  EXPECT_EQ(label["font"], (json{{"size", 17}, {"bold", true}}));
  EXPECT_EQ(label["color"], "rgba(164,225,171,1)");
  EXPECT_EQ(label["alignment"], "center");
  EXPECT_FALSE(label.contains("hidden")) << "defaults are left out";
  EXPECT_FALSE(label.contains("highlight"));
  EXPECT_FALSE(label.contains("border"));
  EXPECT_EQ(of(*screen->password)["border"], (json{{"width", 0.6}, {"color", "rgba(170,170,170,1)"}}));

  const json& strip = of(*screen->strip);
  EXPECT_EQ(strip["background"], "rgba(42,52,64,1)");
  EXPECT_EQ(strip["title_insets"], json::array({33, -20, 0, 0}));
  EXPECT_FALSE(strip.contains("image_insets"));
  EXPECT_EQ(strip["states"]["normal"]["title"], "通讯录");
  EXPECT_EQ(strip["states"]["normal"]["image"], (json{{"name", "ye2"}}));
  EXPECT_EQ(strip["states"]["highlighted"]["image"], (json{{"name", "ye2d"}}));
  EXPECT_EQ(strip["states"]["highlighted"]["title"], "通讯录") << "a state without a title shows the normal one";
  EXPECT_EQ(strip["states"]["normal"]["color"], "rgba(255,255,255,1)")
      << "a colour for the highlighted state only leaves the normal one as the type's own";
  EXPECT_FALSE(strip["states"].contains("disabled")) << "states like the normal one are left out";

  const json& list = of(*screen->list);
  EXPECT_EQ(list["sections"], json::array({{{"y", 0}, {"height", 22}, {"title", "金额"}}}));
  const json& cell = of(*screen->list->cell_at({0, 0}));
  EXPECT_EQ(cell["accessory"], "disclosure");
  EXPECT_EQ(of(*screen->list->cell_at({0, 0})->text_label)["text"], "充值10元");

  const json& box = of(*screen->hidden_box);
  EXPECT_EQ(box["hidden"], true);
  EXPECT_FALSE(box.contains("subviews")) << "nothing under a hidden view is drawn";

  const json& bar = of(screen->navigation_controller()->navigation_bar());
  EXPECT_EQ(bar["title"], "登录");
  EXPECT_EQ(bar["slots"], (json{{"left", screen->back->id()}}));

  const uint64_t label_id = screen->label->id();
  screen->label->text = "余额:0.50";
  snapshot = screen_snapshot();
  EXPECT_EQ(of(*screen->label)["id"], label_id) << "an id stays with its view";
  EXPECT_EQ(of(*screen->label)["text"], "余额:0.50");
  screen->label->highlight_first("0.5", Color::orange());
  snapshot = screen_snapshot();
  EXPECT_EQ(of(*screen->label)["highlight"], (json{{"range", {3, 3}}, {"color", "rgba(255,128,0,1)"}}));
  EXPECT_GT(make<View>()->id(), screen->hidden_box->id()) << "later views get later ids";
}

TEST_F(ScreenSnapshotTest, ASwitchCarriesItsStateOnlyWhenOn) {
  auto toggle = make<Switch>(Rect{249, 84, 51, 31});
  screen->view().add_subview(toggle);
  snapshot = screen_snapshot();
  EXPECT_EQ(of(*toggle)["kind"], "Switch");
  EXPECT_FALSE(of(*toggle).contains("on"));
  toggle->on = true;
  snapshot = screen_snapshot();
  EXPECT_EQ(of(*toggle)["on"], true);
}

TEST_F(ScreenSnapshotTest, AlertsSheetsAndTheApplication) {
  auto alert = AlertView::make("提示", "请输入密码！", nullptr, "确定", {"重试"});
  alert->show();
  auto sheet = std::make_shared<ActionSheet>("呼叫方式选择", nullptr);
  sheet->add_button("回拨");
  sheet->cancel_button_index = sheet->add_button("关闭");
  sheet->show_in_view(key_window());
  platform::Application::shared().set_network_activity_indicator_visible(true);
  snapshot = screen_snapshot();
  platform::Application::shared().set_network_activity_indicator_visible(false);
  EXPECT_EQ(snapshot["alerts"], json::array({{{"id", alert->id()},
                                              {"title", "提示"},
                                              {"message", "请输入密码！"},
                                              {"buttons", {"确定", "重试"}},
                                              {"cancel", 0}}}));
  EXPECT_EQ(snapshot["sheets"][0]["buttons"], (json{"回拨", "关闭"}));
  EXPECT_EQ(snapshot["sheets"][0]["cancel"], 1);
  EXPECT_NE(snapshot["sheets"][0]["id"], snapshot["alerts"][0]["id"]);
  EXPECT_EQ(snapshot["application"], (json{{"state", "active"}, {"network_activity", true}}));
}

}  // namespace
