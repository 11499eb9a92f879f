#pragma once
// The local area code ("默认区号"): up to 5 digits that the dial pad puts in front of a number
// dialled without one. Saving takes the field as it is, so an empty field switches the prefix
// off; the back button leaves the code as it was. The code is kept in the saved record while
// there is one.
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/text_field.h"

class quhaoVC : public keyNav, public ui::TextFieldDelegate {
 public:
  void view_did_load() override;
  void sendButClick();

  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;

  std::shared_ptr<ui::TextField> edit1;
  std::shared_ptr<ui::Button> sendBut;

 private:
  void layOut();
};
