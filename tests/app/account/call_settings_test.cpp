// The four call settings screens pushed onto a "更多" tab's stack, changed as a person would:
// each value applies at once, is kept in the saved record while there is one, and comes back
// after a restart with a remembered login.
#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app/account/defCallVC.h"
#include "app/account/quhaoVC.h"
#include "app/account/setSoundVC.h"
#include "app/account/touchuanVC.h"
#include "app_screen_fixture.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;

// Drives the four settings screens through a navigation stack and compares three places for each
// value: the global, the record on disk and the control of a newly opened screen. Tests push
// screens with open(), which builds a stack of its own when no login has made one.
// start_remembered() stands for a restart: it renews the globals and the window, then logs in from
// what is stored, and the hook installed in SetUp puts the new stack in nav. TabRoot is the plain
// bottom screen that a closed settings screen returns to.
class TabRoot : public keyNav {};

class CallSettingsTest : public app_test::AppScreenFixture {
 protected:
  void SetUp() override {
    AppScreenFixture::SetUp();
    // The assignment inside the return gives the login code its main interface and keeps the same
    // stack in nav. start_remembered() tells from nav alone whether the login got this far.
    LoginVC::screens.mainViewController = [this] { return nav = std::make_shared<ui::NavigationController>(std::make_shared<TabRoot>()); };
  }

  // A start with a remembered login: the record and its password, as a login left them.
  void start_remembered() {
    fresh_process_values();
    ui::reset_screen_for_testing();
    // Emptied before the login screen loads. Otherwise a second start in one test would find the
    // stack of the first and pass without any login.
    nav.reset();
    load_login_screen();
    step(0.01);
    ASSERT_TRUE(nav) << "the remembered login opened the main interface";
  }
  // Pushes the screen as the tab's menu row does.
  template <class Screen>
  std::shared_ptr<Screen> open() {
    // Only the first open() of a test without a login gets here. Later calls push onto the same
    // stack, so screens pile up unless the test closes them.
    if (!nav) {
      nav = std::make_shared<ui::NavigationController>(std::make_shared<TabRoot>());
      ui::key_window().set_root_view_controller(nav);
    }
    auto screen = std::make_shared<Screen>();
    nav->push(screen, true);
    // The caller's pointer keeps the screen alive after it is popped, so its address can still be
    // compared with nav->top().
    return screen;
  }
  // Reads the label set as the title view, not the navigation item's own title. With no such label
  // the result is "", so the comparison fails instead of a null being followed.
  static std::string title_of(keyNav& screen) {
    auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigation_item().title_view());
    return label ? label->text : "";
  }
  // The row carrying the checkmark, -1 when none or more than one do.
  static int checked_row(ui::TableView& table) {
    int checked = -1;
    for (int row = 0; row < table.number_of_rows(0); ++row)
      if (table.cell_at({0, row})->accessory == ui::CellAccessory::Checkmark) checked = checked < 0 ? row : -2;
    return checked < 0 ? -1 : checked;
  }
  // Returns void because the ASSERT macros can only be used in functions that return nothing.
  static void type_and_save(quhaoVC& screen, const std::string& code) {
    type_into(*screen.edit1, code);
    ASSERT_TRUE(ui::tap(*screen.sendBut));
  }

  // Null until the login hook or open() sets it, so one of them must have run before a test reads
  // nav->top().
  std::shared_ptr<ui::NavigationController> nav;
};

// Each value ends different from the one in the starting record: touchuan "1" to "0", sound true
// to false, defCall 2 to 0, and quhao absent to "0755". What comes back after the restart
// therefore can't be the old record.
TEST_F(CallSettingsTest, EachChangeAppliesAtOnceIsSavedAndComesBackAfterARestart) {
  save_record({{"userName", kNumber}, {"yue", "￥12.30"}, {"jizhu", true}, {"touchuan", "1"}, {"sound", true},
               {"defCall", 2}});
  platform::security::CredentialStore::shared().set_password(kPassword);
  start_remembered();

  auto touchuan = open<touchuanVC>();
  EXPECT_EQ(title_of(*touchuan), "显号设置");
  EXPECT_TRUE(touchuan->selectName->on);
  ASSERT_TRUE(ui::tap(*touchuan->selectName));
  EXPECT_EQ(gTouchuan, "0");
  EXPECT_EQ(record_on_disk()["touchuan"], "0") << "written at once";
  EXPECT_FALSE(ui::modal_alert_shown()) << "no confirmation";
  EXPECT_EQ(nav->top(), touchuan.get()) << "the screen stays open";
  ASSERT_TRUE(ui::tap(*touchuan->leftButton));

  auto sound = open<setSoundVC>();
  EXPECT_EQ(title_of(*sound), "按键音设置");
  EXPECT_TRUE(sound->setSound->on);
  ASSERT_TRUE(ui::tap(*sound->setSound));
  EXPECT_FALSE(gSound);
  EXPECT_EQ(record_on_disk()["sound"], false);
  ASSERT_TRUE(ui::tap(*sound->leftButton));

  auto mode = open<defCallVC>();
  EXPECT_EQ(title_of(*mode), "呼叫方式设置");
  ui::TableView& table = *mode->tableView;
  ASSERT_EQ(table.number_of_rows(0), 4);
  std::vector<std::string> rows;
  for (int row = 0; row < 4; ++row) rows.push_back(table.cell_at({0, row})->text_label->text);
  EXPECT_EQ(rows, (std::vector<std::string>{"默认使用回拨呼叫", "默认使用直拨呼叫", "默认使用智能呼叫", "每次呼叫询问提示"}));
  EXPECT_EQ(checked_row(table), 2);
  // The row number is the stored value: choosing row 3 gives gDefCall 3.
  ASSERT_TRUE(table.select_row({0, 3}));
  EXPECT_EQ(gDefCall, 3);
  EXPECT_EQ(checked_row(table), 3) << "the checkmark moved";
  // The row doesn't stay selected after the tap; the checkmark alone shows the choice.
  EXPECT_FALSE(table.cell_at({0, 3})->selected);
  // The type is checked apart from the value because a JSON comparison treats 3.0 and 3 as equal.
  EXPECT_TRUE(record_on_disk()["defCall"].is_number_integer());
  EXPECT_EQ(record_on_disk()["defCall"], 3);
  // Row 0 goes last so that the restart below has to bring back 0.
  ASSERT_TRUE(table.select_row({0, 0}));
  EXPECT_EQ(record_on_disk()["defCall"], 0);
  EXPECT_EQ(nav->top(), mode.get());
  ASSERT_TRUE(ui::tap(*mode->leftButton));

  auto code = open<quhaoVC>();
  EXPECT_EQ(title_of(*code), "默认区号");
  EXPECT_EQ(code->edit1->text, "");
  type_and_save(*code, "0755");
  EXPECT_EQ(gQuhao, "0755");
  EXPECT_EQ(record_on_disk()["quhao"], "0755");
  // The first controller is the tab's root. It can be on top only because the three earlier
  // screens were closed with their back buttons.
  EXPECT_EQ(nav->top(), nav->view_controllers().front().get()) << "saving closes the screen";

  // From here on the globals are new, so the values below have come from the record.
  start_remembered();
  EXPECT_EQ(gTouchuan, "0");
  EXPECT_FALSE(gSound);
  EXPECT_EQ(gDefCall, 0);
  EXPECT_EQ(gQuhao, "0755");
  // The screens are opened anew, since their controls have to be set from the restored values.
  EXPECT_FALSE(open<touchuanVC>()->selectName->on);
  EXPECT_FALSE(open<setSoundVC>()->setSound->on);
  EXPECT_EQ(checked_row(*open<defCallVC>()->tableView), 0);
  EXPECT_EQ(open<quhaoVC>()->edit1->text, "0755");
}

TEST_F(CallSettingsTest, WithoutARecordAChangeLivesInMemoryOnly) {
  // Set to "0" so that a single tap has to give "1".
  gTouchuan = "0";
  ASSERT_TRUE(ui::tap(*open<touchuanVC>()->selectName));
  ASSERT_TRUE(ui::tap(*open<setSoundVC>()->setSound));
  ASSERT_TRUE(open<defCallVC>()->tableView->select_row({0, 1}));
  type_and_save(*open<quhaoVC>(), "021");
  EXPECT_EQ(gTouchuan, "1");
  EXPECT_TRUE(gSound) << "the dial pad's key tones follow at once";
  EXPECT_EQ(gDefCall, 1);
  EXPECT_EQ(gQuhao, "021");
  // Checked in both places, so a change that created a record just to hold its one value would be
  // noticed.
  EXPECT_FALSE(SavedAccountRecord::exists());
  EXPECT_FALSE(defaults_file_exists()) << "nothing written to the user defaults";
}

TEST_F(CallSettingsTest, TheAreaCodeShowsFromThreeCharactersAndAnEmptySaveErasesIt) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  // Two characters are still hidden and three are shown: "07" gives an empty field, "021" appears
  // as it is.
  for (const Case& c : std::vector<Case>{{"", ""}, {"07", ""}, {"021", "021"}, {"07551", "07551"}}) {
    SCOPED_TRACE(c.stored);
    gQuhao = c.stored;
    EXPECT_EQ(open<quhaoVC>()->edit1->text, c.shown);
  }

  save_record({{"userName", kNumber}, {"quhao", "07"}});
  gQuhao = "07";
  auto code = open<quhaoVC>();
  // Nothing is typed. The stored "07" is too short to be shown, so the field is empty, and saving
  // writes that empty text over it.
  ASSERT_TRUE(ui::tap(*code->sendBut));
  EXPECT_EQ(gQuhao, "");
  EXPECT_EQ(record_on_disk()["quhao"], "");

  save_record({{"userName", kNumber}, {"quhao", "0755"}});
  gQuhao = "0755";
  code = open<quhaoVC>();
  // The tap starts editing. The field then goes from "0755" to "075" to "0759", and none of this
  // may reach the global or the record.
  ASSERT_TRUE(ui::tap(*code->edit1));
  code->edit1->delete_backward();
  code->edit1->type("9");
  ASSERT_TRUE(ui::tap(*code->leftButton));
  EXPECT_NE(nav->top(), code.get());
  EXPECT_EQ(gQuhao, "0755") << "the back button discards the typed text";
  EXPECT_EQ(record_on_disk()["quhao"], "0755");
}

TEST_F(CallSettingsTest, TheAreaCodeFieldTakesFiveDigits) {
  auto code = open<quhaoVC>();
  ui::TextField& field = *code->edit1;
  // Typing and pasting are cut differently. Typed "075512" keeps its first five digits, while
  // "5512" pasted after "07" would make six, so the whole paste is dropped and "07" stays.
  const std::vector<Input> cases = {
      {"a sixth digit", "", false, "075512", "07551"},
      {"a letter", "07", false, "a", "07"},
      {"a pasted non-digit", "07", true, "55-", "07"},
      {"a paste of digits", "07", true, "55", "0755"},
      {"a paste past five digits", "07", true, "5512", "07"},
      {"anything once full", "07551", true, "2", "07551"},
  };
  for (const Input& input : cases) {
    SCOPED_TRACE(input.what);
    enter(field, input);
    EXPECT_EQ(field.text, input.after);
    EXPECT_FALSE(field.clears_on_begin_editing);
  }
  // The last case left the field full at "07551", where no further digit is taken but a deletion
  // still has to be.
  EXPECT_TRUE(field.delete_backward()) << "a deletion is always taken";
}

TEST_F(CallSettingsTest, TheLookFollowsTheSystemVersion) {
  struct Case {
    const char* version;
    double switch_y;
    ui::Rect table;
    size_t cell_views;  // with the separator picture from iOS 7 on
  };
  for (const Case& c : std::vector<Case>{{"6.1", 84, {0, 0, 320, 548}, 1}, {"7.0", 81, {10, 0, 300, 548}, 2}}) {
    SCOPED_TRACE(c.version);
    // Set before the screens are opened, so that each one is built for this version.
    platform::Settings::shared().set("device.systemVersion", c.version);
    EXPECT_EQ(open<touchuanVC>()->selectName->frame.y, c.switch_y);
    EXPECT_EQ(open<setSoundVC>()->setSound->frame.y, c.switch_y);
    auto mode = open<defCallVC>();
    const ui::TableView& table = *mode->tableView;
    EXPECT_EQ(table.frame.x, c.table.x);
    EXPECT_EQ(table.frame.width, c.table.width);
    EXPECT_EQ(table.frame.height, c.table.height);
    EXPECT_EQ(table.style, ui::TableView::Style::Grouped);
    EXPECT_FALSE(table.separators);
    auto cell = table.cell_at({0, 0});
    EXPECT_EQ(cell->image_view->image.name, "cellico");
    EXPECT_TRUE(cell->text_label->bold);
    EXPECT_EQ(cell->text_label->font_size, 16);
    EXPECT_EQ(cell->text_label->text_color, ui::Color::rgb(85, 85, 85));
    EXPECT_EQ(cell->background, ui::Color::clear());
    EXPECT_EQ(cell->frame.height, 44);
    EXPECT_EQ(cell->subviews().size(), c.cell_views);
    if (c.cell_views == 2) {
      // The separator is the last view added to the cell, and at y 43 it lies along the bottom
      // edge of the 44 high row.
      auto separator = std::dynamic_pointer_cast<ui::ImageView>(cell->subviews().back());
      ASSERT_TRUE(separator);
      EXPECT_EQ(separator->image.name, "xian");
      EXPECT_EQ(separator->frame.y, 43);
      EXPECT_EQ(separator->frame.width, 320);
    }
    auto code = open<quhaoVC>();
    EXPECT_EQ(code->sendBut->background_image().name, "butbg2");
    EXPECT_EQ(code->sendBut->background_image(ui::ControlState::Highlighted).name, "butbg4");
    // The title keeps its colour while pressed; only the background picture changes.
    EXPECT_EQ(code->sendBut->title_color(ui::ControlState::Highlighted), code->sendBut->title_color());
  }
}

}  // namespace
