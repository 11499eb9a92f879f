// A person's input addressed by view ids reaches what the same touch or key reaches on the
// phone, and nothing else.
#include "platform/uikit/input_by_id.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using namespace ui;

// A screen of one of each: a button, a field, a picker, a list of five rows of 100 points whose
// lower part lies under a keypad, and the touches it heard.
class PanelScreen : public ViewController, public TableViewDataSource, public TableViewDelegate,
                    public TextFieldDelegate {
 public:
  // The list spans y 140 to 540, so its rows start at 140, 240, 340, 440 and 540. The keypad
  // begins at 340 and hides rows 2 and 3, while row 1 ends just above it. Tests on reachable rows
  // rest on these numbers.
  void view_did_load() override {
    button = make<Button>(Button::Type::Custom, Rect{0, 20, 100, 40});
    button->add_target(ControlEvent::TouchUpInside, [this](Control&) { log.push_back("button"); });
    caption = make<Label>(Rect{100, 20, 100, 40});
    field = make<TextField>(Rect{0, 60, 200, 30});
    field->delegate = this;
    picker = make<DatePicker>(Rect{0, 90, 320, 50});
    picker->maximum_date = 5000;
    list = make<TableView>(Rect{0, 140, 320, 400});
    list->data_source = this;
    list->delegate = this;
    keypad = make<View>(Rect{0, 340, 320, 228});
    // The order is the stacking order: the keypad goes in last and so lies over the list.
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{button, caption, field, picker, list, keypad})
      view().add_subview(v);
    list->reload_data();
  }
  // Hears the touches that no control or row took, which the log shows as "background".
  void touches_ended() override { log.push_back("background"); }
  int number_of_rows(TableView&, int) override { return rows; }
  std::shared_ptr<TableViewCell> cell_for_row(TableView&, IndexPath index) override {
    auto cell = make<TableViewCell>();
    cell->text_label->text = "row" + std::to_string(index.row);
    return cell;
  }
  double height_for_row(TableView&, IndexPath) override { return 100; }
  void did_select_row(TableView&, IndexPath index) override { log.push_back("row" + std::to_string(index.row)); }
  // The row count drops before delete_row is called, so the source and the table agree on the
  // number of rows once the row is gone.
  void commit_editing(TableView& table, EditingStyle, IndexPath index) override {
    log.push_back("delete" + std::to_string(index.row));
    --rows;
    table.delete_row(index);
  }
  void did_end_decelerating(TableView&) override { log.push_back("scrolled"); }
  // Records the replacement before accepting it. A deletion arrives here as an empty string.
  bool should_change_characters(TextField&, TextRange, const std::string& replacement) override {
    changes.push_back(replacement);
    return true;
  }
  bool should_return(TextField& f) override {
    f.resign_first_responder();
    return true;
  }
  std::shared_ptr<Button> button;
  std::shared_ptr<Label> caption;
  std::shared_ptr<TextField> field;
  std::shared_ptr<DatePicker> picker;
  std::shared_ptr<TableView> list;
  std::shared_ptr<View> keypad;
  std::vector<std::string> log;
  std::vector<std::string> changes;  // what the field's filter was asked
  int rows = 5;
};

class InputByIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen_for_testing();
    screen = std::make_shared<PanelScreen>();
    key_window().set_root_view_controller(screen);
  }
  // The row must exist, since the cell is used without a null check. The id is the label's and not
  // the cell's, so a touch on it also tests the way from the label up to its row.
  uint64_t row_label(int row) { return screen->list->cell_at({0, row})->text_label->id(); }
  std::shared_ptr<PanelScreen> screen;
};

TEST_F(InputByIdTest, ATouchReachesTheControlTheRowOrTheBackground) {
  EXPECT_TRUE(by_id::touch(screen->button->id()));
  EXPECT_TRUE(by_id::touch(row_label(1))) << "a touch on a cell's label selects its row";
  EXPECT_TRUE(by_id::touch(screen->caption->id())) << "a label of the screen passes the touch to the screen";
  EXPECT_FALSE(by_id::touch(row_label(3))) << "a row under the keypad is out of reach";
  // Scrolling by 200 moves row 3 from y 440 to 240, clear of the keypad at 340. It also logs
  // "scrolled" through the table's delegate.
  EXPECT_TRUE(by_id::end_scroll(screen->list->id(), 200));
  EXPECT_TRUE(by_id::touch(row_label(3))) << "scrolled up, it is reachable";
  EXPECT_TRUE(by_id::touch(screen->keypad->id())) << "a plain view passes the touch to its screen";
  EXPECT_FALSE(by_id::touch(987654321));
  EXPECT_EQ(screen->log,
            (std::vector<std::string>{"button", "row1", "background", "scrolled", "row3", "background"}));

  // From here on the log must stay at the six entries just compared, whatever is touched under the
  // cover or the alert.
  auto cover = make<View>(main_screen_bounds());
  key_window().add_subview(cover);
  EXPECT_FALSE(by_id::touch(screen->button->id())) << "a cover takes every touch";
  EXPECT_FALSE(by_id::touch(cover->id()));
  cover->remove_from_superview();
  AlertView::make("提示", "x", nullptr, "确定")->show();
  for (uint64_t id : {screen->button->id(), row_label(1), screen->caption->id()}) EXPECT_FALSE(by_id::touch(id));
  EXPECT_FALSE(by_id::swipe_delete(screen->list->cell_at({0, 0})->id()));
  EXPECT_FALSE(by_id::end_scroll(screen->list->id(), 0));
  EXPECT_EQ(screen->log.size(), 6u) << "nothing passes an alert";
}

TEST_F(InputByIdTest, KeysGoToTheFocusedFieldOnly) {
  const uint64_t field = screen->field->id();
  EXPECT_FALSE(by_id::insert_text(field, "138")) << "not focused yet";
  ASSERT_TRUE(by_id::touch(field));
  EXPECT_TRUE(by_id::insert_text(field, "138"));
  EXPECT_TRUE(by_id::insert_text(field, "李四"));
  // Removes one whole character, 四, and asks the filter with an empty replacement, which is the
  // third entry in changes.
  EXPECT_TRUE(by_id::delete_backward(field));
  EXPECT_EQ(screen->field->text, "138李");
  EXPECT_EQ(screen->changes, (std::vector<std::string>{"138", "李四", ""})) << "one commit is one change";
  EXPECT_FALSE(by_id::insert_text(screen->button->id(), "1"));
  // Return reaches the screen's should_return, which gives up the focus, so the deletion tried
  // afterwards is refused.
  EXPECT_TRUE(by_id::press_return(field));
  EXPECT_FALSE(screen->field->is_first_responder());
  EXPECT_FALSE(by_id::delete_backward(field));

  screen->field->input_view = make<View>();
  ASSERT_TRUE(by_id::touch(field));
  EXPECT_FALSE(by_id::insert_text(field, "1")) << "an input view in place of the keyboard takes no typing";
  EXPECT_EQ(screen->field->text, "138李");
}

TEST_F(InputByIdTest, RowsPickersAndAlertButtons) {
  EXPECT_TRUE(by_id::swipe_delete(screen->list->cell_at({0, 1})->id()));
  EXPECT_EQ(screen->list->number_of_rows(0), 4);
  EXPECT_FALSE(by_id::swipe_delete(screen->button->id()));
  // The call succeeds although 9000 lies past the maximum, because the picker clamps the date to
  // 5000 and does not refuse it.
  EXPECT_TRUE(by_id::pick_date(screen->picker->id(), 9000));
  EXPECT_EQ(screen->picker->date(), 5000);
  screen->picker->enabled = false;
  EXPECT_FALSE(by_id::pick_date(screen->picker->id(), 10));
  EXPECT_EQ(screen->log, (std::vector<std::string>{"delete1"}));

  // One delegate serves both alerts and the sheet. Sheet indices are shifted by 10 so that a
  // single vector shows who answered and in what order: 11 is the sheet's button 1.
  struct : AlertViewDelegate, ActionSheetDelegate {
    void alert_clicked_button(AlertView&, int index) override { chosen.push_back(index); }
    void sheet_clicked_button(ActionSheet&, int index) override { chosen.push_back(10 + index); }
    std::vector<int> chosen;
  } delegate;
  auto sheet = std::make_shared<ActionSheet>("呼叫方式选择", &delegate);
  sheet->add_button("回拨");
  sheet->add_button("直拨");
  sheet->show_in_view(key_window());
  auto older = AlertView::make("提示", "a", &delegate, "确定");
  auto newer = AlertView::make("系统公告", "b", &delegate, "知道了", {"更多"});
  older->show();
  newer->show();
  EXPECT_FALSE(by_id::tap_alert_button(older->id(), 0)) << "only the alert on top takes touches";
  EXPECT_FALSE(by_id::tap_sheet_button(sheet->id(), 0)) << "the sheet lies under the alerts";
  // The newer alert has button 0, its cancel button, and button 1, so index 2 names none and the
  // alert stays up.
  EXPECT_FALSE(by_id::tap_alert_button(newer->id(), 2));
  EXPECT_TRUE(by_id::tap_alert_button(newer->id(), 1));
  // Each answer uncovers the next layer: the newer alert's button 1, then the older alert's 0,
  // then the sheet's 1. This gives 1, 0, 11.
  EXPECT_TRUE(by_id::tap_alert_button(older->id(), 0));
  EXPECT_TRUE(by_id::tap_sheet_button(sheet->id(), 1));
  EXPECT_FALSE(sheet->visible());
  EXPECT_EQ(delegate.chosen, (std::vector<int>{1, 0, 11}));
}

TEST_F(InputByIdTest, AHeldPressIsALongPressAShortOneATap) {
  // With the virtual clock the holds below take no real waiting, and run_for decides exactly how
  // long a press has lasted.
  platform::clock_use_virtual();
  std::vector<LongPressGestureRecognizer::State> seen;
  auto recognizer = std::make_shared<LongPressGestureRecognizer>(
      [&](LongPressGestureRecognizer& r) { seen.push_back(r.state()); });
  recognizer->minimum_press_duration = 0.3;
  screen->button->add_gesture_recognizer(recognizer);
  const uint64_t key = screen->button->id();

  ASSERT_TRUE(by_id::begin_press(key));
  // 0.1 seconds is short of the 0.3 minimum, so lifting the finger counts as a tap and the
  // recognizer hears nothing.
  platform::RunLoop::main().run_for(0.1);
  EXPECT_TRUE(by_id::end_press(key));
  EXPECT_EQ(screen->log, (std::vector<std::string>{"button"}));

  ASSERT_TRUE(by_id::begin_press(key));
  // Began comes while the finger is still down, and just once however far the hold runs past 0.3
  // seconds. Ended waits for end_press.
  platform::RunLoop::main().run_for(5);
  EXPECT_EQ(seen, (std::vector{LongPressGestureRecognizer::State::Began}));
  EXPECT_TRUE(by_id::end_press(key));
  EXPECT_EQ(seen, (std::vector{LongPressGestureRecognizer::State::Began, LongPressGestureRecognizer::State::Ended}));
  EXPECT_EQ(screen->log.size(), 1u) << "a long press is no tap";
  EXPECT_FALSE(by_id::end_press(key)) << "no press to end";
  platform::clock_use_real();
}

}  // namespace
