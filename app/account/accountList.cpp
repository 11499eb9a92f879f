#include "app/account/accountList.h"

#include "app/keyNav.h"

namespace accountList {

std::shared_ptr<ui::TableView> addTable(ui::View& view, ui::TableViewDataSource& source, ui::TableViewDelegate& delegate) {
  view.background = ui::Color::rgb(246, 246, 246);
  const double height = view.frame.height - 20;
  const ui::Rect frame = keyNav::systemIsIOS7OrLater() ? ui::Rect{10, 0, 300, height} : ui::Rect{0, 0, 320, height};
  auto table = ui::make<ui::TableView>(frame, ui::TableView::Style::Grouped);
  table->separators = false;
  table->background = ui::Color::clear();
  table->data_source = &source;
  table->delegate = &delegate;
  view.add_subview(table);
  table->reload_data();
  return table;
}

std::shared_ptr<ui::TableViewCell> makeCell(const std::string& text, const std::string& icon) {
  const bool flat = keyNav::systemIsIOS7OrLater();
  auto cell = ui::make<ui::TableViewCell>(ui::CellStyle::Default);
  cell->background = flat ? ui::Color::white() : ui::Color::clear();
  cell->accessory = ui::CellAccessory::DisclosureIndicator;
  cell->text_label->text = text;
  cell->text_label->bold = true;
  cell->text_label->font_size = 16;
  cell->text_label->background = ui::Color::clear();
  cell->text_label->text_color = ui::Color::rgb(85, 85, 85);
  cell->image_view->image = ui::Image::named(icon);
  if (flat) {
    auto separator = ui::make<ui::ImageView>(ui::Rect{0, kRowHeight - 1, 320, 2});
    separator->image = ui::Image::named("xian");
    cell->add_subview(separator);
  }
  return cell;
}

}  // namespace accountList
