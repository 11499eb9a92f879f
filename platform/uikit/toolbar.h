#pragma once
// A bar of items along the edge of a panel: buttons and flexible spaces, laid out left to right,
// the spaces sharing the width the buttons leave. A button item shows as a Button on the bar, so
// it is found, read and tapped like any other.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/button.h"

namespace ui {

class BarButtonItem {
 public:
  enum class Style { Plain, Bordered, Done };
  BarButtonItem(std::string title, Style style, Control::Action action);
  static BarButtonItem flexibleSpace();

  bool is_flexible_space() const { return button == nullptr; }
  Style style = Style::Plain;
  std::shared_ptr<Button> button;  // none for a space

 private:
  BarButtonItem() = default;
};

class Toolbar : public View {
 public:
  enum class Style { Default, Black, BlackTranslucent };
  using View::View;
  std::string kind() const override { return "Toolbar"; }
  Style bar_style = Style::Default;

  // Replaces the items and lays them out across the bar's present width.
  void set_items(std::vector<BarButtonItem> items);
  const std::vector<BarButtonItem>& items() const { return items_; }

 private:
  std::vector<BarButtonItem> items_;
};

}  // namespace ui
