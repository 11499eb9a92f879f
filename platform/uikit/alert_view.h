#pragma once
// Alerts and action sheets. Shown ones are listed, newest last, until dismissed; they are not
// part of any screen's tree, and while one is up touches reach only its buttons.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/object_id.h"

namespace ui {

class View;
class AlertView;
class ActionSheet;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alert_clicked_button(AlertView&, int /*index*/) {}
  virtual void alert_did_dismiss(AlertView&, int /*index*/) {}
};

// Alerts and sheets are shared objects (AlertView::make, std::make_shared): the list of shown
// ones holds them while they are up.
class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  // The cancel button (when given) has index 0, the others follow in order.
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancel_title,
            std::vector<std::string> other_titles = {});
  static std::shared_ptr<AlertView> make(std::string title, std::string message, AlertViewDelegate* delegate,
                                         std::string cancel_title, std::vector<std::string> other_titles = {});

  uint64_t id() const { return id_; }
  std::string title;
  std::string message;
  AlertViewDelegate* delegate;  // not owned
  int cancel_button_index() const { return has_cancel_ ? 0 : -1; }
  const std::vector<std::string>& button_titles() const { return buttons_; }

  void show();
  void dismiss_with_clicked_button(int index, bool animated);
  bool visible() const;
  // The user taps the button with this title; false when there is none.
  bool tap_button(const std::string& title);

  static const std::vector<std::shared_ptr<AlertView>>& shown();
  static void dismiss_all_for_testing();

 private:
  const uint64_t id_ = next_object_id();
  std::vector<std::string> buttons_;
  bool has_cancel_;
};

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void sheet_clicked_button(ActionSheet&, int /*index*/) {}
};

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
 public:
  enum class Style { Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };
  ActionSheet(std::string title, ActionSheetDelegate* delegate) : title(std::move(title)), delegate(delegate) {}

  uint64_t id() const { return id_; }
  std::string title;
  ActionSheetDelegate* delegate;  // not owned
  Style style = Style::Default;
  int cancel_button_index = -1;
  // Travels with the sheet, as the platform's accessibility texts do.
  std::string accessibility_label;
  std::string accessibility_hint;

  int add_button(std::string title);
  const std::vector<std::string>& button_titles() const { return buttons_; }
  void show_in_view(View& view);
  bool visible() const;
  bool tap_button(const std::string& title);

  static const std::vector<std::shared_ptr<ActionSheet>>& shown();
  static void dismiss_all_for_testing();

 private:
  const uint64_t id_ = next_object_id();
  std::vector<std::string> buttons_;
};

// True while an alert or a sheet is up.
bool modal_alert_shown();

}  // namespace ui
