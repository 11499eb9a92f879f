#pragma once
// The "更多" tab in server mode 1 (the test account server): the settings rows, the balance
// query, the link to the shop page and the version label. Its logout dismisses the main
// interface, which the login screen presented in this mode. The tab shell makes it the root of
// the fourth tab's navigation stack.
#include <memory>
#include <string>
#include <vector>

#include "app/account/reducedMoreTab.h"

class set4tessekVC : public reducedMoreTab {
 public:
  void view_did_load() override;

  // The balance query, always to the test server's balance endpoint.
  void getYue();
  // Opens the shop page in the system's browser.
  void URLClick();

  std::shared_ptr<ui::Button> shopButton;
  std::shared_ptr<ui::Label> versionLabel;

 protected:
  std::vector<std::string> ownRows() const override { return {"查询余额"}; }
  void ownRowSelected(size_t) override { getYue(); }
  void returnToLogin() override;

 private:
  void addFooter();
};
