#pragma once
// Topping up with a prepaid recharge card: the card's number and password go to the account
// server, whose reply carries the new balance, taken into gYue and the saved record. Pushed from
// the channel screen (a carrier's card with the chosen amount as face value, or the service's own
// card, type 4, face value 0), or the recharge tab's root in server mode 1 (type 4), where it
// stays after a reply.
//
// The creator sets the type and the face value before the screen is shown.
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/text_field.h"

struct ServerReply;

class guanfangVC : public keyNav, public ui::TextFieldDelegate {
 public:
  // 1 China Mobile, 2 China Unicom, 3 China Telecom, 4 the service's own card.
  void setIsType(int type) { isType_ = type; }
  int isType() const { return isType_; }
  // The face value in whole yuan; 0 for the service's own cards.
  void setMianzhi(int yuan) { mianzhi_ = yuan; }
  int mianzhi() const { return mianzhi_; }

  void view_did_load() override;
  // Typing stops at 20 digits in the card number and 16 characters in the card password; the
  // length is the field's before the change, so a paste may go past it.
  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
  // Checks the two fields and sends the card.
  void sendButClick();

  std::shared_ptr<ui::Label> label1;
  std::shared_ptr<ui::TextField> edit1;  // the card number
  std::shared_ptr<ui::TextField> edit2;  // the card password
  std::shared_ptr<ui::Button> sendBut;
  std::shared_ptr<ui::Label> label2;

 private:
  void layOut();
  void replied(const ServerReply& reply);

  int isType_ = 0;
  int mianzhi_ = 0;
};
