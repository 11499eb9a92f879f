#pragma once
// "选择起止日期": a start and an end date, each chosen with a date picker that slides up from
// the bottom, and a button that pushes FinancialList to ask the account server for the calls
// between them. The start is 30 days back; the end is today, set again each time the screen
// comes into view.
//
// No menu opens it; a caller with a navigation stack opens it with selDateVC::openOn(nav).
#include <functional>
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"

class selDateVC : public keyNav, public ui::TextFieldDelegate {
 public:
  // Pushes a new date-range screen onto the stack, animated, on a white background.
  static std::shared_ptr<selDateVC> openOn(ui::NavigationController& nav);

  // The views a picker adds while it is open, found again by these tags.
  static constexpr int kCoverTag = 87;
  static constexpr int kPanelTag = 89;
  static constexpr int kPickerTag = 90;
  static constexpr int kBeginTag = 1;

  void view_did_load() override;
  void view_will_appear(bool animated) override;

  void selectDateClick(ui::Button& button);
  void valueChange(ui::DatePicker& picker);
  // Closes the picker: the cover slides out of sight and goes 0.7 s later, the run loop running
  // meanwhile.
  void hidePicker();
  void btnBackTapped() { hidePicker(); }
  void sendButClick();

  // Any text field on the screen: clears nothing on begin, stops inserting at 16 characters.
  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
  bool should_return(ui::TextField& field) override;

  std::string date1;  // "yyyy-MM-dd"
  std::string date2;
  std::shared_ptr<ui::Button> selBut;
  std::shared_ptr<ui::Button> sendBut;
  std::shared_ptr<ui::Button> dateBegin;
  std::shared_ptr<ui::Button> dateEnd;

 private:
  void layOut();
  using ButtonAction = std::function<void(selDateVC&, ui::Button&)>;
  std::shared_ptr<ui::Button> addButton(ui::Rect frame, int tag, ButtonAction action);
  std::shared_ptr<ui::View> pickerPanel();
};
