#pragma once
// The main interface that each login installs: four tabs, each a navigation stack, whose third
// and fourth follow the server mode and the account (the test server's, the review account's,
// a normal account's), under a strip of four buttons of its own that covers the tab bar. A new
// one for each login, so the tabs follow that login; the contacts tab switches to the dial tab
// through the one that loaded last. Make it with std::make_shared. Main thread only.
#include <memory>
#include <vector>

#include "platform/uikit/button.h"
#include "platform/uikit/tab_bar_controller.h"

class mainViewController : public ui::TabBarController {
 public:
  // The strip, a view of the tab bar with this tag; its buttons carry their tab's index as tag.
  static constexpr int kStripTag = 88;

  // The main interface that loaded last; none before.
  static std::shared_ptr<mainViewController> sharedManager();

  void view_did_load() override;
  // A strip button: it selects its tab and marks itself. On the selected tab it brings the tab
  // back to its first screen instead, or, on the dial tab, shows or hides the keypad.
  void butClick(ui::Button& button);

  // The strip; none before the view has loaded.
  ui::View* strip() { return tab_bar().view_with_tag(kStripTag); }

 private:
  std::vector<std::shared_ptr<ui::ViewController>> makeTabs() const;
  void makeStrip();
  // The strip button of the tab, shown plain or marked as chosen.
  void showButton(ui::Button& button, bool chosen);
};
