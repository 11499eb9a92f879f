/*
 * Lays bar items out in a single pass from the left, after a first pass has added up what the
 * buttons, gaps and margins need. Whatever width remains is split evenly among the flexible
 * spaces. Frames are computed only in set_items(), so a later change of the bar's width or a
 * button's title needs another call.
 */
#include "platform/uikit/toolbar.h"

#include <algorithm>

#include "platform/uikit/text_field.h"

namespace ui {
namespace {

constexpr double kEdgeMargin = 12;
constexpr double kItemGap = 8;
constexpr double kButtonPadding = 10;
constexpr double kMinimumButtonWidth = 44;

double button_width(const Button& button) {
  // A rough width that counts one font size for each UTF-16 unit: four units at size 15 give 60,
  // and 80 with padding.
  const double text = static_cast<double>(utf16_length(button.title())) * button.font_size;
  return std::max(kMinimumButtonWidth, text + 2 * kButtonPadding);
}

}  // namespace

BarButtonItem::BarButtonItem(std::string title, Style style, Control::Action action)
    : style(style), button(make<Button>(Button::Type::System)) {
  button->set_title(std::move(title));
  button->add_target(ControlEvent::TouchUpInside, std::move(action));
}

// The missing button is what marks an item as a space.
BarButtonItem BarButtonItem::flexibleSpace() { return BarButtonItem(); }

void Toolbar::set_items(std::vector<BarButtonItem> items) {
  for (const auto& item : items_)
    if (item.button) item.button->remove_from_superview();
  items_ = std::move(items);
  // The size is unsigned, so an empty list is handled apart: 0 - 1 would wrap to a huge gap count.
  double fixed = 2 * kEdgeMargin + kItemGap * static_cast<double>(items_.empty() ? 0 : items_.size() - 1);
  const auto spaces = std::count_if(items_.begin(), items_.end(), [](const auto& i) { return i.is_flexible_space(); });
  for (const auto& item : items_)
    if (item.button) fixed += button_width(*item.button);
  // Two 80-point buttons around one space on a 320-point bar: 24 + 16 + 160 is fixed, the space
  // gets 120, and the buttons start at 12 and 228. When the buttons need more than the bar has,
  // spaces shrink to 0 and the row runs over the right edge.
  const double space = spaces ? std::max(0.0, frame.width - fixed) / static_cast<double>(spaces) : 0;
  double x = kEdgeMargin;
  for (const auto& item : items_) {
    if (item.is_flexible_space()) {
      x += space + kItemGap;
      continue;
    }
    const double width = button_width(*item.button);
    item.button->frame = {x, 0, width, frame.height};
    add_subview(item.button);
    x += width + kItemGap;
  }
}

}  // namespace ui
