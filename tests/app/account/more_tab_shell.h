#pragma once
// The main interface around a "更多" tab as the tab shell builds it, for the tabs' own tests: four
// tabs, each a navigation stack, the fourth holding the tab under its title; and the tab's rows
// as a person reads them.
#include <memory>
#include <string>
#include <vector>

#include "app/keyNav.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/table_view.h"

namespace app_test {

inline std::shared_ptr<ui::TabBarController> main_interface_around(const std::shared_ptr<keyNav>& more) {
  more->setNavTitle("系统信息及设置");
  std::vector<std::shared_ptr<ui::ViewController>> tabs;
  for (int i = 0; i < 3; ++i) tabs.push_back(std::make_shared<ui::NavigationController>(std::make_shared<keyNav>()));
  tabs.push_back(std::make_shared<ui::NavigationController>(more));
  auto main = std::make_shared<ui::TabBarController>();
  main->set_view_controllers(tabs);
  return main;
}

inline ui::NavigationController& more_stack(ui::TabBarController& main) {
  return static_cast<ui::NavigationController&>(*main.view_controllers().at(3));
}

// The texts of the section's rows.
inline std::vector<std::string> row_texts(const ui::TableView& table, int section) {
  std::vector<std::string> out;
  for (int row = 0; row < table.number_of_rows(section); ++row)
    out.push_back(table.cell_at({section, row})->text_label->text);
  return out;
}

}  // namespace app_test
