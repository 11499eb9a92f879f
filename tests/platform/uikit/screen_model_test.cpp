// The headless screen model used as a person would: taps, typing, tables, alerts, navigation.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/message_compose.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using namespace ui;

// A screen that logs its appearance calls and holds one button and one field.
class LoggingScreen : public ViewController {
 public:
  // The log is borrowed, not owned. Several screens write to the same vector, so a test can
  // compare the order of calls across screens and not just within one.
  explicit LoggingScreen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // "load" is logged when the view is built, which can come long after construction, so the log
  // shows whether a screen was loaded too early or twice. Screens of this class put their button
  // in the same place, so with stacked screens a tap also tests which one is on top.
  void view_did_load() override {
    log_->push_back(name_ + ":load");
    button = make<Button>(Button::Type::Custom, Rect{20, 100, 100, 40});
    button->set_title(name_);
    button->add_target(ControlEvent::TouchUpInside, [this](Control&) { ++taps; });
    view().add_subview(button);
  }
  void view_will_appear(bool) override { log_->push_back(name_ + ":appear"); }
  void view_will_disappear(bool) override { log_->push_back(name_ + ":disappear"); }
  std::shared_ptr<Button> button;
  int taps = 0;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class ScreenModelTest : public ::testing::Test {
 protected:
  // The window is shared by all tests, so each one starts by clearing what the last one left on
  // it.
  void SetUp() override { reset_screen_for_testing(); }
  std::vector<std::string> log;
};

TEST_F(ScreenModelTest, TapsReachOnlyShownUncoveredViews) {
  auto screen = std::make_shared<LoggingScreen>("a", &log);
  key_window().set_root_view_controller(screen);
  // This tap and the one after the alert is answered are the two that count. The taps refused in
  // between, with the button hidden, disabled, covered or under an alert, must not reach the
  // handler.
  EXPECT_TRUE(tap(*screen->button));
  screen->button->hidden = true;
  EXPECT_FALSE(tap(*screen->button));
  screen->button->hidden = false;
  screen->button->enabled = false;
  EXPECT_FALSE(tap(*screen->button));
  screen->button->enabled = true;
  auto cover = make<View>(main_screen_bounds());
  key_window().add_subview(cover);
  EXPECT_FALSE(tap(*screen->button));
  cover->remove_from_superview();
  auto alert = AlertView::make("提示", "未连接到服务器！", nullptr, "确定");
  alert->show();
  EXPECT_FALSE(tap(*screen->button)) << "an alert takes the touches";
  EXPECT_TRUE(alert->tap_button("确定"));
  EXPECT_TRUE(tap(*screen->button));
  EXPECT_EQ(screen->taps, 2);
  // This button was never added to a window, so there is nothing to tap although its frame lies
  // within the screen.
  auto off_screen = make<Button>(Button::Type::Custom, Rect{0, 0, 10, 10});
  EXPECT_FALSE(tap(*off_screen));
  // The alert's texts are gone once it is answered, which leaves the title that LoggingScreen gave
  // its button.
  EXPECT_EQ(visible_texts(key_window()), std::vector<std::string>{"a"});
}

// The input filter the login screen puts on its number field: digits only, at most 11.
class DigitsFilter : public TextFieldDelegate {
 public:
  bool should_change_characters(TextField& field, TextRange, const std::string& replacement) override {
    ++asked;
    // A deletion has an empty replacement and is allowed at any length; otherwise a full field
    // could not be corrected.
    if (replacement.empty()) return true;
    // The length is taken before the change. With 10 characters present the 11th is still let in,
    // and with 11 present the next is refused. This holds for typing one character at a time,
    // since the length of the replacement is not counted.
    return utf16_length(field.text) <= 10 && replacement.find_first_not_of("0123456789") == std::string::npos;
  }
  bool should_return(TextField& field) override {
    field.resign_first_responder();
    return true;
  }
  int asked = 0;
};

TEST_F(ScreenModelTest, TypingGoesThroughTheDelegateOneCharacterAtATime) {
  auto field = make<TextField>(Rect{0, 100, 200, 30});
  key_window().add_subview(field);
  DigitsFilter filter;
  field->delegate = &filter;
  int changes = 0;
  field->add_target(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
  ASSERT_TRUE(tap(*field));
  EXPECT_TRUE(field->is_first_responder());
  // Of the 17 characters typed, the filter refuses "a", the space and the four digits after the
  // eleventh, which leaves 11. It is asked about all 17.
  EXPECT_EQ(field->type("139a1234 56789012"), 11u);
  EXPECT_EQ(field->text, "13912345678");
  EXPECT_EQ(filter.asked, 17);
  EXPECT_TRUE(field->delete_backward());
  EXPECT_EQ(field->text, "1391234567");
  // Eleven accepted characters and one deletion make 12 events; refused characters send none.
  EXPECT_EQ(changes, 12);
  field->press_return();
  EXPECT_FALSE(field->is_first_responder());
  auto chinese = make<TextField>();
  // The result counts characters, while the length is in UTF-16 units: the emoji is one character
  // but two units, hence 3 and 4. Deleting backward takes both units, so no half of a pair stays
  // behind.
  EXPECT_EQ(chinese->type("李四😀"), 3u);
  EXPECT_EQ(utf16_length(chinese->text), 4u);
  EXPECT_TRUE(chinese->delete_backward());
  EXPECT_EQ(chinese->text, "李四");
}

// Keeps every change it is asked about; refuses any holding "x".
class ChangeRecorder : public TextFieldDelegate, public TextViewDelegate {
 public:
  struct Change {
    size_t location, length;
    std::string replacement;
    // Needed so that EXPECT_EQ can compare whole vectors of changes.
    bool operator==(const Change&) const = default;
  };
  bool should_change_characters(TextField&, TextRange range, const std::string& replacement) override {
    return record(range, replacement);
  }
  bool should_change_text(TextView&, TextRange range, const std::string& replacement) override {
    return record(range, replacement);
  }
  std::vector<Change> asked;

 private:
  // Field and text view share this rule. The change is stored before the verdict, so a refused one
  // is still in asked, and an empty list means that the filter was never consulted.
  bool record(TextRange range, const std::string& replacement) {
    asked.push_back({range.location, range.length, replacement});
    return replacement.find('x') == std::string::npos;
  }
};

TEST_F(ScreenModelTest, APasteIsOneChangeOfAnyLengthOverAUtf16Range) {
  struct Case {
    const char* what;
    std::string before;
    TextRange range;
    std::string with;
    bool taken;
    std::string after;
    // False where the range itself is invalid: the control then turns the change down without
    // asking its delegate.
    bool filter_asked;
  };
  // Ranges are a start and a length in UTF-16 units. In "李😀四" the emoji holds units 1 and 2, so
  // {1, 2} removes it whole and {2, 1} would split it. Over a selection, {1, 2} in "13912" covers
  // "39", and "88" takes its place to give "18812". In "abc", {1, 5} would end at 6, past its
  // length of 3.
  const std::vector<Case> cases = {
      {"paste at the end", "139", {3, 0}, "12345678", true, "13912345678", true},
      {"over a selection", "13912", {1, 2}, "88", true, "18812", true},
      {"deleting an emoji's two units", "李😀四", {1, 2}, "", true, "李四", true},
      {"commit after an emoji", "李😀", {3, 0}, "四", true, "李😀四", true},
      {"refused by the filter", "139", {3, 0}, "1x", false, "139", true},
      {"inside an emoji", "李😀四", {2, 1}, "", false, "李😀四", false},
      {"past the end", "abc", {4, 0}, "d", false, "abc", false},
      {"longer than the text", "abc", {1, 5}, "", false, "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeRecorder recorder;
    auto field = make<TextField>();
    field->text = c.before;
    field->delegate = &recorder;
    int changes = 0;
    field->add_target(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
    EXPECT_EQ(field->replace(c.range, c.with), c.taken);
    EXPECT_EQ(field->text, c.after);
    // A change that is refused or out of range must send no event, and an accepted one sends a
    // single event however long the text is.
    EXPECT_EQ(changes, c.taken ? 1 : 0);
    const std::vector<ChangeRecorder::Change> one = {{c.range.location, c.range.length, c.with}};
    EXPECT_EQ(recorder.asked, c.filter_asked ? one : std::vector<ChangeRecorder::Change>{});

    auto view = make<TextView>();
    view->text = c.before;
    view->delegate = &recorder;
    // The recorder is reused for the text view, so the field's entry has to go before the same
    // expectation is checked again.
    recorder.asked.clear();
    EXPECT_EQ(view->replace(c.range, c.with), c.taken);
    EXPECT_EQ(view->text, c.after);
    EXPECT_EQ(recorder.asked, c.filter_asked ? one : std::vector<ChangeRecorder::Change>{});
  }
  auto read_only = make<TextView>();
  read_only->editable = false;
  // The range is valid for an empty text, so the refusal comes from editable alone.
  EXPECT_FALSE(read_only->replace({0, 0}, "a"));
  EXPECT_EQ(read_only->text, "");
}

TEST_F(ScreenModelTest, ALabelHighlightsTheFirstOccurrenceInUtf16Units) {
  struct Case {
    std::string text, part;
    TextRange range;
    std::string highlighted;
  };
  // Positions count UTF-16 units, so "李四" after an emoji starts at 2. "138" occurs at 0, 3 and 7
  // in the first text, and the first place wins. No match and an empty part both give {0, 0}.
  const std::vector<Case> cases = {
      {"13813801380", "138", {0, 3}, "138"},
      {"李四13912345678", "139", {2, 3}, "139"},
      {"😀李四", "李四", {2, 2}, "李四"},
      {"李四", "王", {0, 0}, ""},
      {"李四", "", {0, 0}, ""},
  };
  for (const Case& c : cases) {
    auto label = make<Label>();
    label->text = c.text;
    label->highlight_first(c.part, Color::orange());
    EXPECT_EQ(label->highlight, c.range) << c.text << " / " << c.part;
    EXPECT_EQ(label->highlighted_text(), c.highlighted) << c.text << " / " << c.part;
    // The colour is stored even when nothing matched, so it is the range that tells whether
    // anything is highlighted.
    EXPECT_EQ(label->highlight_color, Color::orange());
  }
}

TEST_F(ScreenModelTest, ASecureFieldReadsAsDotsAndSubviewsGoToTheBack) {
  auto field = make<TextField>(Rect{0, 100, 200, 30});
  field->secure = true;
  field->text = "pw秘密😀";
  key_window().add_subview(field);
  // Five dots for p, w, 秘, 密 and the emoji: one for each character, not for each UTF-16 unit, of
  // which there are six.
  EXPECT_EQ(visible_texts(key_window()), std::vector<std::string>{"\u2022\u2022\u2022\u2022\u2022"});
  EXPECT_EQ(find_text(key_window(), "pw秘密😀"), nullptr);

  auto a = make<Label>(), b = make<Label>(), c = make<Label>();
  for (const auto& label : {a, b, c}) field->add_subview(label);
  // c moves to the front of the list, which is the back of the stack, while a and b keep their
  // order.
  field->send_subview_to_back(c);
  EXPECT_EQ(field->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
  key_window().send_subview_to_back(c);  // not its child: nothing moves
  EXPECT_EQ(c->superview(), field.get());
}

class ListSource : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::vector<std::string>> sections{{"李四", "王五"}, {"张三"}};
  int number_of_sections(TableView&) override { return static_cast<int>(sections.size()); }
  int number_of_rows(TableView&, int s) override { return static_cast<int>(sections[static_cast<size_t>(s)].size()); }
  std::shared_ptr<TableViewCell> cell_for_row(TableView& table, IndexPath index) override {
    // A new cell is made only when the table has none to hand back, so made counts cells built and
    // not cells shown. The text is set in both cases because a reused cell still carries its old
    // row.
    auto cell = table.dequeue_reusable_cell("row");
    if (!cell) {
      cell = make<TableViewCell>(CellStyle::Subtitle, "row");
      ++made;
    }
    cell->text_label->text = sections[static_cast<size_t>(index.section)][static_cast<size_t>(index.row)];
    return cell;
  }
  double height_for_row(TableView&, IndexPath) override { return 50; }
  void did_select_row(TableView& table, IndexPath index) override {
    // The text is read before the row is deselected. The test relies on both: chosen holds the
    // row's text, and the cell ends up unselected.
    chosen = cell_text(table, index);
    table.deselect_row(index, true);
  }
  void commit_editing(TableView& table, EditingStyle style, IndexPath index) override {
    if (style != EditingStyle::Delete) return;
    auto& rows = sections[static_cast<size_t>(index.section)];
    // The source loses the row before the table is told, so number_of_rows already matches when
    // the table drops its cell.
    rows.erase(rows.begin() + index.row);
    table.delete_row(index);
  }
  // The path must name an existing row, since cell_at gives null for any other.
  static std::string cell_text(TableView& table, IndexPath index) { return table.cell_at(index)->text_label->text; }
  void did_end_decelerating(TableView&) override { ++scrolls; }
  std::string chosen;
  int made = 0;
  int scrolls = 0;
};

TEST_F(ScreenModelTest, TablesShowTheirSourceAndReportTapsAndDeletes) {
  auto table = make<TableView>(Rect{0, 0, 320, 400});
  ListSource source;
  table->data_source = &source;
  table->delegate = &source;
  table->reload_data();
  ASSERT_EQ(table->number_of_sections(), 2);
  EXPECT_EQ(table->number_of_rows(0), 2);
  EXPECT_EQ(ListSource::cell_text(*table, {1, 0}), "张三");
  EXPECT_EQ(table->cell_at({0, 1})->frame.y, 50);
  EXPECT_EQ(table->cell_at({2, 0}), nullptr);
  EXPECT_TRUE(table->select_row({0, 1}));
  EXPECT_EQ(source.chosen, "王五");
  EXPECT_FALSE(table->cell_at({0, 1})->selected);
  // The swipe goes through commit_editing, which changes both source and table, so "王五" moves up
  // to row 0 without a reload.
  table->swipe_delete({0, 0});
  EXPECT_EQ(ListSource::cell_text(*table, {0, 0}), "王五");
  table->reload_data();
  // The first reload built three cells, two for section 0 and one for section 1. The second needs
  // two and builds none.
  EXPECT_EQ(source.made, 3) << "cells are reused on reload";
  // The two reload_data calls count; the row deletion between them does not.
  EXPECT_EQ(table->reload_count(), 2);
  table->scroll_to_top();
  EXPECT_TRUE(table->scrolled_to_top());
  // Unlike scroll_to_top, a scroll by the user tells the delegate when it comes to rest, so
  // scrolls is 1 and not 2.
  table->user_scrolls();
  EXPECT_EQ(source.scrolls, 1);
  EXPECT_FALSE(table->scrolled_to_top());
}

// Contacts by initial: titled sections with an index, one section under a header of its own.
class IndexedSource : public TableViewDataSource, public TableViewDelegate {
 public:
  int number_of_sections(TableView&) override { return 3; }
  // Section 2 is left empty, so together with its empty title it tests a section that takes up no
  // height at all.
  int number_of_rows(TableView&, int section) override { return section == 2 ? 0 : 2; }
  std::shared_ptr<TableViewCell> cell_for_row(TableView&, IndexPath index) override {
    auto cell = make<TableViewCell>(CellStyle::Subtitle);
    cell->text_label->text = "row" + std::to_string(index.section) + std::to_string(index.row);
    // Row 1 of a section gets the image. Deleting row 0 later brings such a cell to the top, where
    // its label is compared with its image.
    if (index.row == 1) cell->image_view->image = Image::named("telico");
    return cell;
  }
  std::string title_for_header(TableView&, int section) override { return section == 0 ? "L" : ""; }
  std::vector<std::string> section_index_titles(TableView&) override { return {"L", "W", "#"}; }
  std::shared_ptr<View> view_for_header(TableView&, int section) override {
    // The view is 100 wide and 10 high, but the table must give it its own width of 300 and the 30
    // that height_for_header returns.
    return section == 1 ? make<Label>(Rect{0, 0, 100, 10}) : nullptr;
  }
  // -1 gives no height of its own and leaves the choice to the table: 22 for the titled section 0,
  // and 0 for section 2, which has neither title nor rows.
  double height_for_header(TableView&, int section) override { return section == 1 ? 30 : -1; }
  double height_for_row(TableView&, IndexPath) override { return 50; }
};

TEST_F(ScreenModelTest, TablesLayTheirContentOutTopToBottom) {
  auto table = make<TableView>(Rect{0, 64, 300, 400});
  IndexedSource source;
  table->data_source = &source;
  table->delegate = &source;
  auto header = make<Label>(Rect{0, 0, 50, 40});
  table->set_header_view(header);
  table->reload_data();
  EXPECT_EQ(table->index_titles(), (std::vector<std::string>{"L", "W", "#"}));
  const auto& headers = table->section_headers();
  ASSERT_EQ(headers.size(), 3u);
  // header view 40, "L" 22, two rows, the custom header 30, two rows, an untitled empty section 0.
  EXPECT_EQ(headers[0].title, "L");
  EXPECT_EQ(headers[0].y, 40);
  EXPECT_EQ(headers[0].height, 22);
  // The running sum is 40 + 22 = 62, then two rows of 50 reach 162, the header of 30 reaches 192,
  // and two more rows reach 292, where the footer goes. Its height of 80 makes the content 372
  // high.
  EXPECT_EQ(table->cell_at({0, 0})->frame.y, 62);
  EXPECT_EQ(headers[1].y, 162);
  EXPECT_EQ(headers[1].height, 30);
  ASSERT_NE(headers[1].view, nullptr);
  EXPECT_EQ(headers[1].view->superview(), table.get());
  EXPECT_EQ(headers[1].view->frame.width, 300) << "headers span the table";
  EXPECT_EQ(table->cell_at({1, 0})->frame.y, 192);
  EXPECT_EQ(headers[2].height, 0);
  EXPECT_EQ(header->frame.width, 300);

  auto footer = make<View>(Rect{0, 0, 300, 80});
  table->set_footer_view(footer);
  EXPECT_EQ(footer->frame.y, 292) << "a footer set after the reload goes below the rows";
  EXPECT_EQ(table->content_height(), 372);
  // This goes straight to the table and the source still reports two rows. The footer nevertheless
  // moves from 292 to 242, so the layout follows the cells that the table holds.
  table->delete_row({0, 0});
  EXPECT_EQ(table->cell_at({0, 0})->frame.y, 62) << "the rows below a deleted one move up";
  EXPECT_EQ(footer->frame.y, 242);

  // The standard labels sit beside the image; the detail under the title.
  auto cell = table->cell_at({0, 0});
  // This cell was row 1 before the deletion and so has an image to stand clear of.
  EXPECT_GT(cell->text_label->frame.x, cell->image_view->frame.x + cell->image_view->frame.width);
  EXPECT_GT(cell->detail_label->frame.y, cell->text_label->frame.y);
  EXPECT_GT(cell->text_label->frame.width, 0);

  // Scrolled content lies higher on the screen.
  const double before = table->cell_at({1, 0})->frame_in_root().y;
  table->user_scrolls_to(100);
  EXPECT_EQ(table->cell_at({1, 0})->frame_in_root().y, before - 100);
  table->scroll_to_top();
  EXPECT_EQ(table->content_offset.y, 0);
}

TEST_F(ScreenModelTest, NavigationTabsAndModalScreens) {
  auto root = std::make_shared<LoggingScreen>("root", &log);
  auto nav = std::make_shared<NavigationController>(root);
  auto other = std::make_shared<LoggingScreen>("tab2", &log);
  auto tabs = std::make_shared<TabBarController>();
  tabs->set_view_controllers({nav, other});
  key_window().set_root_view_controller(tabs);
  auto pushed = std::make_shared<LoggingScreen>("pushed", &log);
  pushed->hides_bottom_bar_when_pushed = true;
  nav->push(pushed, true);
  // The bar hides because the pushed screen asks for it, and must come back when that screen is
  // popped.
  EXPECT_TRUE(tabs->tab_bar().hidden);
  EXPECT_EQ(pushed->navigation_controller(), nav.get());
  EXPECT_EQ(pushed->tab_bar_controller(), tabs.get());
  EXPECT_FALSE(tap(*root->button)) << "the screen under the top one is not shown";
  EXPECT_TRUE(tap(*pushed->button));
  nav->pop(true);
  EXPECT_FALSE(tabs->tab_bar().hidden);
  tabs->set_selected_index(1);
  auto modal = std::make_shared<LoggingScreen>("modal", &log);
  other->present(modal, true);
  EXPECT_EQ(other->presented(), modal.get());
  EXPECT_FALSE(tap(*other->button));
  modal->dismiss(true);
  EXPECT_TRUE(tap(*other->button));
  // A screen loads when it is first shown: "tab2" waits for its tab to be selected. A pushed or
  // presented screen loads before the one below disappears, while on a tab switch the old screen
  // disappears before the new one loads.
  const std::vector<std::string> expected = {"root:load", "root:appear", "pushed:load", "root:disappear",
                                             "pushed:appear", "pushed:disappear", "root:appear", "root:disappear",
                                             "tab2:load", "tab2:appear", "modal:load", "tab2:disappear",
                                             "modal:appear", "modal:disappear", "tab2:appear"};
  EXPECT_EQ(log, expected);
}

// A tab controller that makes its tabs as its view loads (the app's main interface): the first
// tab appears once, when the controller comes on the window; tabs set later appear at once.
TEST_F(ScreenModelTest, TabsMadeAsTheControllerLoadsAppearWithIt) {
  class Shell : public TabBarController {
   public:
    explicit Shell(std::vector<std::shared_ptr<ViewController>> tabs) : made_(std::move(tabs)) {}
    void view_did_load() override {
      TabBarController::view_did_load();
      // The tabs are set while the shell is still loading and not yet on the window. Reporting the
      // appearance here and again when the shell is shown would log "first:appear" twice.
      set_view_controllers(made_);
    }

   private:
    std::vector<std::shared_ptr<ViewController>> made_;
  };
  auto shell = std::make_shared<Shell>(std::vector<std::shared_ptr<ViewController>>{
      std::make_shared<LoggingScreen>("first", &log), std::make_shared<LoggingScreen>("second", &log)});
  key_window().set_root_view_controller(shell);
  // "second" is missing because a tab that is not selected is not even loaded.
  EXPECT_EQ(log, (std::vector<std::string>{"first:load", "first:appear"}));
  log.clear();
  // The shell is already on the window, so no later event would announce the new tab; it has to
  // load and appear within this call.
  shell->set_view_controllers({std::make_shared<LoggingScreen>("later", &log)});
  EXPECT_EQ(log, (std::vector<std::string>{"later:load", "later:appear"}));
}

// A screen deep in the tabs presents (the dial pad opening the in-call screen): the shown screen
// hears that it goes and comes back through both containers; a screen presented over the modal
// one goes with it, and the hidden ones hear nothing.
TEST_F(ScreenModelTest, ModalScreenHidesAndShowsThePresenterThroughItsContainers) {
  auto dial = std::make_shared<LoggingScreen>("dial", &log);
  auto below = std::make_shared<LoggingScreen>("below", &log);
  auto nav = std::make_shared<NavigationController>(below);
  nav->push(dial, false);
  auto tabs = std::make_shared<TabBarController>();
  tabs->set_view_controllers({nav, std::make_shared<LoggingScreen>("tab2", &log)});
  key_window().set_root_view_controller(tabs);
  auto call = std::make_shared<LoggingScreen>("call", &log);
  auto over = std::make_shared<LoggingScreen>("over", &log);
  // Drops the calls made while the containers were set up, so the list below starts with the first
  // presentation.
  log.clear();
  dial->present(call, true);
  call->present(over, false);
  EXPECT_EQ(over->presenting(), call.get());
  over->dismiss(false);
  // Presented a second time, the screen keeps its view, so the log gets no further "over:load".
  call->present(over, false);
  // Dismissing from the presenter at the bottom closes both screens above it. "over" disappears
  // first, then "call" without appearing in between, and "dial" comes back last.
  dial->dismiss(true);
  EXPECT_EQ(dial->presented(), nullptr);
  EXPECT_EQ(call->presented(), nullptr);
  const std::vector<std::string> expected = {"call:load",      "dial:disappear", "call:appear",    "over:load",
                                             "call:disappear", "over:appear",    "over:disappear", "call:appear",
                                             "call:disappear", "over:appear",    "over:disappear", "call:disappear",
                                             "dial:appear"};
  EXPECT_EQ(log, expected);
}

class Chooser : public AlertViewDelegate, public ActionSheetDelegate {
 public:
  void alert_did_dismiss(AlertView&, int index) override { alert_index = index; }
  void sheet_clicked_button(ActionSheet&, int index) override { sheet_index = index; }
  // Starts at -1, which is no button's index, so a value of 0 or more shows that an answer
  // arrived.
  int alert_index = -1;
  int sheet_index = -1;
};

TEST_F(ScreenModelTest, AlertsAndSheetsReportTheButtonChosen) {
  Chooser chooser;
  auto alert = AlertView::make("确认", "清除最近通话记录？", &chooser, "否", {"是"});
  alert->show();
  ASSERT_EQ(AlertView::shown().size(), 1u);
  EXPECT_EQ(alert->button_titles(), (std::vector<std::string>{"否", "是"}));
  EXPECT_TRUE(alert->tap_button("是"));
  EXPECT_EQ(chooser.alert_index, 1);
  EXPECT_TRUE(AlertView::shown().empty());
  auto timed = AlertView::make("提示", "x", &chooser, "");
  timed->show();
  // With an empty cancel title there is no cancel button, and cancel_button_index is -1. The
  // delegate is still told: alert_index goes from 1 back to -1.
  timed->dismiss_with_clicked_button(timed->cancel_button_index(), true);
  EXPECT_EQ(chooser.alert_index, -1);
  auto sheet = std::make_shared<ActionSheet>("呼叫方式选择", &chooser);
  sheet->add_button("回拨");
  sheet->add_button("直拨");
  // add_button returns the index of the new button, here 2, which is then marked as the cancel
  // button. "直拨" was added second and so reports 1.
  sheet->cancel_button_index = sheet->add_button("关闭");
  sheet->style = ActionSheet::Style::BlackTranslucent;
  sheet->show_in_view(key_window());
  EXPECT_TRUE(modal_alert_shown());
  EXPECT_TRUE(sheet->tap_button("直拨"));
  EXPECT_EQ(chooser.sheet_index, 1);
  EXPECT_FALSE(modal_alert_shown());
}

TEST_F(ScreenModelTest, AnimationsEndAfterTheirDurationOnTheSteppedClock) {
  platform::clock_use_virtual();
  auto view = make<View>(Rect{0, 568, 320, 252});
  bool finished = false;
  animate(0.35, [&] { view->frame.y = 316; }, [&](bool) { finished = true; });
  // The change is applied at once and only the completion waits, so code that reads the frame
  // during an animation sees its final value.
  EXPECT_EQ(view->frame.y, 316);
  platform::RunLoop::main().run_for(0.34);
  EXPECT_FALSE(finished);
  // The two steps add up to 0.35 seconds, so the completion runs when the duration is reached and
  // not one step later.
  platform::RunLoop::main().run_for(0.01);
  EXPECT_TRUE(finished);
  add_transition(*view, {0.5, "fade", "fromRight", "easeInEaseOut"});
  EXPECT_EQ(transitions_of(*view).back().type, "fade");
  platform::clock_use_real();
}

TEST_F(ScreenModelTest, LongPressAfterItsMinimumDurationElseATap) {
  platform::clock_use_virtual();
  auto key = make<Button>(Button::Type::Custom, Rect{213, 400, 106, 51});
  key_window().add_subview(key);
  int taps = 0;
  std::vector<LongPressGestureRecognizer::State> seen;
  key->add_target(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
  auto recognizer = std::make_shared<LongPressGestureRecognizer>(
      [&](LongPressGestureRecognizer& r) { seen.push_back(r.state()); });
  recognizer->minimum_press_duration = 0.3;
  key->add_gesture_recognizer(recognizer);
  // 0.2 seconds is below the 0.3 minimum and ends as a tap. The hold of 0.5 is a long press, which
  // reports Began and Ended and leaves taps at 1.
  EXPECT_TRUE(press_and_hold(*key, 0.2));
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(press_and_hold(*key, 0.5));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(seen, (std::vector{LongPressGestureRecognizer::State::Began, LongPressGestureRecognizer::State::Ended}));
  platform::clock_use_real();
}

TEST_F(ScreenModelTest, ScreenSizeFromTheSettings) {
  EXPECT_EQ(main_screen_pixels().height, 1136);
  // The setting is in points and is read anew on each call: 480 points give 960 pixels, two for
  // each point.
  platform::Settings::shared().set("device.screenHeight", "480");
  EXPECT_EQ(main_screen_bounds().height, 480);
  EXPECT_EQ(main_screen_pixels().height, 960);
  // The settings are shared by the whole process, so a height left here would change the layout in
  // later tests.
  platform::Settings::shared().remove("device.screenHeight");
}

class ComposeWatcher : public MessageComposeDelegate {
 public:
  void message_compose_did_finish(MessageComposeViewController& composer, MessageComposeResult r) override {
    result = r;
    // The delegate closes the composer. The test's check that the host presents nothing afterwards
    // depends on this call.
    composer.dismiss(true);
  }
  // Empty until the composer reports, so a missing report cannot pass for one of the results.
  std::optional<MessageComposeResult> result;
};

TEST_F(ScreenModelTest, DatePickerAndMessageComposer) {
  auto picker = make<DatePicker>();
  picker->minimum_date = 1000;
  picker->maximum_date = 2000;
  int changes = 0;
  picker->add_target(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
  // 5000 is clamped to the maximum of 2000, and the change is still reported, once.
  picker->pick(5000);
  EXPECT_EQ(picker->date(), 2000);
  EXPECT_EQ(changes, 1);

  EXPECT_TRUE(MessageComposeViewController::can_send_text());
  auto host = std::make_shared<ViewController>();
  key_window().set_root_view_controller(host);
  auto composer = std::make_shared<MessageComposeViewController>();
  ComposeWatcher watcher;
  composer->compose_delegate = &watcher;
  composer->body = "我正在使用Kavoro网络电话";
  host->present(composer, true);
  composer->finish(MessageComposeResult::Sent);
  EXPECT_EQ(watcher.result, MessageComposeResult::Sent);
  EXPECT_EQ(host->presented(), nullptr);
  platform::Settings::shared().set("device.canSendText", "0");
  EXPECT_FALSE(MessageComposeViewController::can_send_text());
  platform::Settings::shared().remove("device.canSendText");
}

}  // namespace
