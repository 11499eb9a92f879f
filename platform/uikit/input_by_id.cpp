#include "platform/uikit/input_by_id.h"

#include "platform/uikit/alert_view.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace ui::by_id {
namespace {

View* find_in(View& view, uint64_t id) {
  if (view.id() == id) return &view;
  for (const auto& child : view.subviews())
    if (View* found = find_in(*child, id)) return found;
  return nullptr;
}

template <class T>
T* find_as(uint64_t id) {
  return dynamic_cast<T*>(find_view(id));
}

TableView* table_of(const TableViewCell& cell) { return dynamic_cast<TableView*>(cell.superview()); }

// The row the cell shows in its table, when it still shows one.
bool index_of(const TableViewCell& cell, TableView& table, IndexPath& index) {
  for (int s = 0; s < table.number_of_sections(); ++s)
    for (int r = 0; r < table.number_of_rows(s); ++r)
      if (table.cell_at({s, r}).get() == &cell) {
        index = {s, r};
        return true;
      }
  return false;
}

bool select_cell(TableViewCell& cell) {
  TableView* table = table_of(cell);
  IndexPath index;
  if (!table || !reachable(cell) || !index_of(cell, *table, index)) return false;
  auto keep = table->weak_from_this().lock();  // the delegate may drop the table
  return table->select_row(index);
}

TextRange end_of(const std::string& text) { return {utf16_length(text), 0}; }

// The focused view with the id, when it takes keys.
View* typing_target(uint64_t id) {
  View* view = find_view(id);
  if (!view || !view->is_first_responder() || view->input_view || modal_alert_shown()) return nullptr;
  return view;
}

}  // namespace

View* find_view(uint64_t id) { return find_in(key_window(), id); }

bool touch(uint64_t id) {
  for (View* view = find_view(id); view; view = view->superview()) {
    if (dynamic_cast<Control*>(view)) return tap(*view);
    if (auto* cell = dynamic_cast<TableViewCell*>(view)) return select_cell(*cell);
    if (view->controller) return touch_background(*view->controller);
  }
  return false;
}

bool begin_press(uint64_t id) {
  View* view = find_view(id);
  return view && ui::begin_press(*view);
}

bool end_press(uint64_t id) {
  View* view = find_view(id);
  return view && ui::end_press(*view);
}

bool insert_text(uint64_t id, const std::string& text) {
  View* view = typing_target(id);
  if (auto* field = dynamic_cast<TextField*>(view)) return field->replace(end_of(field->text), text);
  if (auto* text_view = dynamic_cast<TextView*>(view)) return text_view->replace(end_of(text_view->text), text);
  return false;
}

bool delete_backward(uint64_t id) {
  View* view = typing_target(id);
  if (auto* field = dynamic_cast<TextField*>(view)) return field->delete_backward();
  auto* text_view = dynamic_cast<TextView*>(view);
  if (!text_view || text_view->text.empty()) return false;
  const size_t last = utf16_length(utf8_characters(text_view->text).back());
  return text_view->replace({end_of(text_view->text).location - last, last}, "");
}

bool press_return(uint64_t id) {
  View* view = typing_target(id);
  if (auto* field = dynamic_cast<TextField*>(view)) {
    auto keep = field->weak_from_this().lock();
    field->press_return();
    return true;
  }
  if (auto* text_view = dynamic_cast<TextView*>(view)) return text_view->replace(end_of(text_view->text), "\n");
  return false;
}

bool swipe_delete(uint64_t cell_id) {
  auto* cell = find_as<TableViewCell>(cell_id);
  TableView* table = cell ? table_of(*cell) : nullptr;
  IndexPath index;
  if (!table || !reachable(*cell) || !index_of(*cell, *table, index)) return false;
  auto keep = table->weak_from_this().lock();
  table->swipe_delete(index);
  return true;
}

bool end_scroll(uint64_t table_id, double offset_y) {
  auto* table = find_as<TableView>(table_id);
  if (!table || modal_alert_shown() || !is_on_screen(*table)) return false;
  auto keep = table->weak_from_this().lock();
  table->user_scrolls_to(offset_y);
  return true;
}

bool pick_date(uint64_t picker_id, int64_t wall_seconds) {
  auto* picker = find_as<DatePicker>(picker_id);
  if (!picker || !picker->enabled || !reachable(*picker)) return false;
  auto keep = picker->weak_from_this().lock();
  picker->pick(wall_seconds);
  return true;
}

bool tap_alert_button(uint64_t alert_id, int index) {
  const auto& alerts = AlertView::shown();
  if (alerts.empty() || alerts.back()->id() != alert_id) return false;
  std::shared_ptr<AlertView> alert = alerts.back();
  const auto& titles = alert->button_titles();
  if (index < 0 || index >= static_cast<int>(titles.size())) return false;
  return alert->tap_button(titles[static_cast<size_t>(index)]);
}

bool tap_sheet_button(uint64_t sheet_id, int index) {
  const auto& sheets = ActionSheet::shown();
  if (!AlertView::shown().empty() || sheets.empty() || sheets.back()->id() != sheet_id) return false;
  std::shared_ptr<ActionSheet> sheet = sheets.back();
  const auto& titles = sheet->button_titles();
  if (index < 0 || index >= static_cast<int>(titles.size())) return false;
  return sheet->tap_button(titles[static_cast<size_t>(index)]);
}

bool finish_message_compose(uint64_t view_id, MessageComposeResult result) {
  View* view = find_view(view_id);
  auto* composer = view ? dynamic_cast<MessageComposeViewController*>(view->controller) : nullptr;
  if (!composer || modal_alert_shown() || !is_on_screen(*view)) return false;
  auto keep = composer->weak_from_this().lock();
  composer->finish(result);
  return true;
}

}  // namespace ui::by_id
