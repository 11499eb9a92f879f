#include "app/mainViewController.h"

#include <string>

#include "app/account/guanfangVC.h"
#include "app/account/page3VC.h"
#include "app/account/page4VC.h"
#include "app/account/sendMemo.h"
#include "app/account/set4tessekVC.h"
#include "app/account/set4tmpVC.h"
#include "app/account_values.h"
#include "app/app_settings.h"
#include "app/page1VC.h"
#include "app/screenLook.h"
#include "app/selectPhoneVC.h"
#include "platform/uikit/navigation_controller.h"

namespace {

// The strip's look, per button: its label, and its picture plain and chosen.
struct StripButton {
  const char* label;
  const char* image;
  const char* chosenImage;
};

constexpr int kTabs = 4;
constexpr double kButtonWidth = 80;
constexpr double kStripHeight = 50;

const ui::Color kButtonBackground = ui::Color::rgb(42, 52, 64);
const ui::Color kPlainLabel = ui::Color::rgb(240, 240, 240);
const ui::Color kChosenLabel = ui::Color::rgb(202, 25, 25);
const ui::Color kFirstLabelAtLoad = ui::Color::rgb(255, 0, 0);

// By the account number alone, whatever the server mode: the review account's third button is
// its feedback tab's.
StripButton stripButton(int index) {
  const bool review = app_settings::reviewAccount(gUserName);
  switch (index) {
    case 0: return {"拨号键盘", "ye1", "ye1d"};
    case 1: return {"通讯录", "ye2", "ye2d"};
    case 2: return review ? StripButton{"意见反馈", "ye", "yed"} : StripButton{"帐户充值", "ye3", "ye3d"};
    default: return {" 更多", "ye4", "ye4d"};
  }
}

std::weak_ptr<mainViewController>& last_loaded() {
  static std::weak_ptr<mainViewController> shell;
  return shell;
}

// The tab root in its own navigation stack, under its item.
std::shared_ptr<ui::NavigationController> tab(std::shared_ptr<ui::ViewController> root, const std::string& item,
                                              const std::string& image) {
  auto stack = std::make_shared<ui::NavigationController>(std::move(root));
  stack->tab_bar_item = {item, ui::Image::named(image), 0};
  return stack;
}

template <class Screen>
std::shared_ptr<Screen> titled(const std::string& title) {
  auto screen = std::make_shared<Screen>();
  screen->setNavTitle(title);
  return screen;
}

}  // namespace

std::shared_ptr<mainViewController> mainViewController::sharedManager() { return last_loaded().lock(); }

void mainViewController::view_did_load() {
  last_loaded() = std::static_pointer_cast<mainViewController>(shared_from_this());
  ui::TabBarController::view_did_load();
  set_view_controllers(makeTabs());
  makeStrip();
}

// The third and fourth tabs: the test server's in server mode 1; in mode 0 the review account's,
// or a normal account's.
std::vector<std::shared_ptr<ui::ViewController>> mainViewController::makeTabs() const {
  std::shared_ptr<ui::ViewController> third;
  std::shared_ptr<ui::ViewController> fourth;
  if (gServerMode == 1) {
    auto cards = std::make_shared<guanfangVC>();
    cards->setIsType(4);
    third = tab(cards, "帐户充值", "ye3");
    fourth = tab(titled<set4tessekVC>("系统信息及设置"), "更多", "ye4");
  } else if (app_settings::reviewAccount(gUserName)) {
    third = tab(titled<sendMemo>("意见反馈"), "意见反馈", "ye3");
    fourth = tab(titled<set4tmpVC>("系统信息及设置"), "更多", "ye4");
  } else {
    third = tab(titled<page3VC>("账户充值"), "账户充值", "ye3");
    fourth = tab(titled<page4VC>("系统信息及设置"), "更多", "ye4");
  }
  return {tab(titled<page1VC>("最近联系人"), "拨号键盘", "ye1"), tab(std::make_shared<selectPhoneVC>(), "通讯录", "ye2"),
          third, fourth};
}

void mainViewController::makeStrip() {
  auto strip = ui::make<ui::View>(ui::Rect{0, 0, kButtonWidth * kTabs, kStripHeight});
  strip->background = ui::Color::clear();
  strip->tag = kStripTag;
  if (!screenLook::iOS7OrLater()) tab_bar().clips_to_bounds = true;
  tab_bar().add_subview(strip);
  std::weak_ptr<mainViewController> weak = std::static_pointer_cast<mainViewController>(shared_from_this());
  for (int index = 0; index < kTabs; ++index) {
    auto button = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{kButtonWidth * index, 0, kButtonWidth, kStripHeight});
    button->tag = index;
    button->font_size = 10;
    button->set_title(stripButton(index).label);
    button->title_edge_insets = {33, -20, 0, 0};
    button->image_edge_insets = {-12, 26, 0, 0};
    button->background = kButtonBackground;
    showButton(*button, false);
    button->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
      if (auto shell = weak.lock()) shell->butClick(static_cast<ui::Button&>(control));
    });
    strip->add_subview(button);
  }
  auto& first = static_cast<ui::Button&>(*strip->subviews().front());
  first.set_image(ui::Image::named(stripButton(0).chosenImage));
  first.set_title_color(kFirstLabelAtLoad);
}

void mainViewController::showButton(ui::Button& button, bool chosen) {
  const StripButton look = stripButton(button.tag);
  button.set_image(ui::Image::named(chosen ? look.chosenImage : look.image));
  button.set_title_color(chosen ? kChosenLabel : kPlainLabel);
}

void mainViewController::butClick(ui::Button& button) {
  if (button.tag == selected_index()) {
    auto* stack = dynamic_cast<ui::NavigationController*>(selected());
    if (!stack) return;
    if (button.tag == 0) {
      if (auto* dial = dynamic_cast<page1VC*>(stack->view_controllers().front().get())) dial->showClick();
    } else if (stack->view_controllers().size() > 1) {
      stack->pop_to_root(true);
    }
    return;
  }
  showButton(button, true);
  set_selected_index(button.tag);
  for (const auto& other : strip()->subviews())
    if (other.get() != &button) showButton(static_cast<ui::Button&>(*other), false);
}
