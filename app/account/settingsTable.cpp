/*
 * Builds the parts of a settings list: the frame, the table and its row cells. addTable ties the
 * table to the screen that supplies the rows, and the two cell makers give that screen its rows.
 * makeDisclosureCell builds on makeCell, so both kinds share one look.
 */
#include "app/account/settingsTable.h"

#include "app/screenLook.h"

namespace settingsTable {

ui::Rect frameIn(const ui::View& view) {
  // A view 480 points high gets a list 460 high.
  const double height = view.frame.height - 20;
  return screenLook::iOS7OrLater() ? ui::Rect{10, 0, 300, height} : ui::Rect{0, 0, 320, height};
}

std::shared_ptr<ui::TableView> addTable(ui::View& view, ui::Rect frame, ui::TableViewDataSource& source,
                                        ui::TableViewDelegate& delegate) {
  auto table = ui::make<ui::TableView>(frame, ui::TableView::Style::Grouped);
  table->separators = false;
  table->background = ui::Color::clear();
  // The table gets the addresses of source and delegate, so both must live as long as it uses
  // them.
  table->data_source = &source;
  table->delegate = &delegate;
  view.add_subview(table);
  // Loaded only once the source is set, since the rows come from it.
  table->reload_data();
  return table;
}

std::shared_ptr<ui::TableViewCell> makeCell(const std::string& text, const std::string& icon) {
  auto cell = ui::make<ui::TableViewCell>(ui::CellStyle::Default);
  cell->text_label->text = text;
  cell->text_label->bold = true;
  cell->text_label->font_size = 16;
  cell->text_label->background = ui::Color::clear();
  cell->text_label->text_color = ui::Color::rgb(85, 85, 85);
  cell->image_view->image = ui::Image::named(icon);
  if (screenLook::iOS7OrLater()) {
    // In a row of kRowHeight, 44, the picture covers the last point and reaches one point beyond.
    auto separator = ui::make<ui::ImageView>(ui::Rect{0, 43, 320, 2});
    separator->image = ui::Image::named("xian");
    cell->add_subview(separator);
  }
  return cell;
}

std::shared_ptr<ui::TableViewCell> makeDisclosureCell(const std::string& text, const std::string& icon) {
  auto cell = makeCell(text, icon);
  cell->accessory = ui::CellAccessory::DisclosureIndicator;
  cell->background = screenLook::iOS7OrLater() ? ui::Color::white() : ui::Color::clear();
  return cell;
}

}  // namespace settingsTable
