#pragma once
// The small screen each payment package presents in place of the payment service's own: what the
// app handed over, a note that nothing is charged, and one button per result the service can give,
// for a person or a test to choose. A choice dismisses the screen, then hands the result on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"

namespace platform::payments {

class PaymentScreen : public ui::ViewController {
 public:
  using Choice = std::function<void(const std::string& result)>;
  PaymentScreen(std::string heading, std::vector<std::string> details, std::vector<std::string> results,
                Choice choose);

  void view_did_load() override;

  // The buttons, in the order of the results.
  const std::vector<std::shared_ptr<ui::Button>>& resultButtons() const { return buttons_; }

 private:
  void chosen(const std::string& result);

  const std::string heading_;
  const std::vector<std::string> details_;
  const std::vector<std::string> results_;
  Choice choose_;
  std::vector<std::shared_ptr<ui::Button>> buttons_;
};

// The screen a package presents over: the one shown on top in the key window.
ui::ViewController* topmostScreen();

}  // namespace platform::payments
