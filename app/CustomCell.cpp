#include "app/CustomCell.h"

namespace {

std::shared_ptr<ui::Label> label(ui::Rect frame, double font_size, ui::Color color, ui::TextAlignment alignment) {
  auto made = ui::make<ui::Label>(frame);
  made->font_size = font_size;
  made->text_color = color;
  made->alignment = alignment;
  return made;
}

}  // namespace

CustomCell::CustomCell() : ui::TableViewCell(ui::CellStyle::Default, kIdentifier) {
  frame.height = 50;
  const ui::Color grey = ui::Color::rgb(128, 128, 128);
  nameLabel = label({15, 5, 170, 22}, 17, ui::Color::rgb(51, 51, 51), ui::TextAlignment::Left);
  nameLabel->bold = true;
  decLabel = label({15, 28, 170, 18}, 13, grey, ui::TextAlignment::Left);
  timeLabel = label({185, 5, 90, 20}, 12, grey, ui::TextAlignment::Right);
  miaoLabel = label({185, 28, 90, 18}, 12, grey, ui::TextAlignment::Right);
  butStart = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{280, 10, 30, 30});
  for (const auto& view : {std::static_pointer_cast<ui::View>(nameLabel), std::static_pointer_cast<ui::View>(decLabel),
                           std::static_pointer_cast<ui::View>(timeLabel), std::static_pointer_cast<ui::View>(miaoLabel),
                           std::static_pointer_cast<ui::View>(butStart)})
    content_view->add_subview(view);
}
