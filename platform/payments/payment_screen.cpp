/*
 * Lays out the payment screen from top to bottom and reports the button pressed. view_did_load
 * builds the labels and one button per result; a tap reaches chosen, which dismisses the screen
 * and then calls the callback. topmostScreen separately finds the controller to present over.
 */
#include "platform/payments/payment_screen.h"

#include "platform/uikit/window.h"

namespace platform::payments {
namespace {

constexpr double kMargin = 20;
constexpr double kWidth = 280;
constexpr double kButtonHeight = 44;
constexpr double kLineHeight = 22;

std::shared_ptr<ui::Label> addLabel(ui::View& view, double y, double height, const std::string& text) {
  auto label = ui::make<ui::Label>(ui::Rect{kMargin, y, kWidth, height});
  label->text = text;
  label->font_size = 14;
  label->number_of_lines = 0;
  view.add_subview(label);
  return label;
}

}  // namespace

PaymentScreen::PaymentScreen(std::string heading, std::vector<std::string> details, std::vector<std::string> results,
                             Choice choose)
    : heading_(std::move(heading)), details_(std::move(details)), results_(std::move(results)), choose_(std::move(choose)) {}

void PaymentScreen::view_did_load() {
  view().background = ui::Color::white();
  double y = 40;
  auto heading = addLabel(view(), y, 30, heading_);
  heading->font_size = 20;
  heading->bold = true;
  y += 40;
  for (const std::string& line : details_) {
    // A signed order runs over several lines, some 40 bytes to a line.
    const double height = kLineHeight * (1 + static_cast<double>(line.size()) / 40);
    // The height grows with the byte count, not the character count: 80 bytes give 22 * (1 + 2) =
    // 66. A Chinese character counts as three bytes.
    addLabel(view(), y, height, line);
    y += height;
  }
  addLabel(view(), y + 8, kLineHeight, "不会扣款：请选择支付结果")->text_color = ui::Color::rgb(202, 25, 25);
  // With no details y is 80 here and becomes 122 for the first button; the next ones follow at
  // steps of 54.
  y += 8 + kLineHeight + 12;
  // The screen owns its buttons, so a shared pointer in their handlers would form a cycle and keep
  // the screen alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  for (const std::string& result : results_) {
    auto button = ui::make<ui::Button>(ui::Button::Type::System, ui::Rect{kMargin, y, kWidth, kButtonHeight});
    button->set_title(result);
    button->background = ui::Color::rgb(238, 238, 238);
    button->add_target(ui::ControlEvent::TouchUpInside, [weak, result](ui::Control&) {
      if (auto screen = std::static_pointer_cast<PaymentScreen>(weak.lock())) screen->chosen(result);
    });
    view().add_subview(button);
    buttons_.push_back(button);
    y += kButtonHeight + 10;
  }
}

void PaymentScreen::chosen(const std::string& result) {
  auto keep = shared_from_this();  // dismissing lets go of this screen
  Choice choose = std::move(choose_);
  dismiss(true);
  // Calling an empty std::function would throw.
  if (choose) choose(result);
}

ui::ViewController* topmostScreen() {
  // The window holds the root screen's view, then each presented screen's, in the order they came.
  const auto& views = ui::key_window().subviews();
  // Searched from the last view back, skipping those without a controller. The result is a plain
  // pointer that owns nothing, and null when no view has a controller.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->controller) return (*it)->controller;
  return nullptr;
}

}  // namespace platform::payments
