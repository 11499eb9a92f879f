#include "app/account/set4tessekVC.h"

#include "app/account/accountLogout.h"
#include "app/account/balanceQuery.h"
#include "app/account_values.h"
#include "app/app_settings.h"
#include "app/screenInput.h"
#include "platform/foundation/application.h"

void set4tessekVC::view_did_load() {
  reducedMoreTab::view_did_load();
  addFooter();
}

void set4tessekVC::addFooter() {
  const double width = tableView->frame.width;
  auto footer = ui::make<ui::View>(ui::Rect{0, 0, width, 100});
  shopButton = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{0, 30, width, 30});
  shopButton->set_title("朗岳商城");
  shopButton->set_title_color(ui::Color::rgb(0, 0, 255));  // the platform's plain blue
  shopButton->font_size = 24;
  screenInput::connect(*shopButton, ui::ControlEvent::TouchUpInside, *this, &set4tessekVC::URLClick);
  footer->add_subview(shopButton);
  versionLabel = ui::make<ui::Label>(ui::Rect{0, 50, width, 50});
  versionLabel->text = "朗岳通讯网络电话 V" + gAppVersion;
  versionLabel->alignment = ui::TextAlignment::Center;
  versionLabel->font_size = 12;
  versionLabel->text_color = ui::Color::rgb(128, 128, 128);
  versionLabel->user_interaction_enabled = false;  // a label takes no touches: the shop button keeps its own
  footer->add_subview(versionLabel);
  tableView->set_footer_view(footer);
}

void set4tessekVC::URLClick() { platform::Application::shared().open_url(app_settings::shopPageURL()); }

void set4tessekVC::getYue() { balanceQuery::send(&configAPI::api_servletGetBalance); }

void set4tessekVC::returnToLogin() { accountLogout::dismissMainInterface(*this); }
