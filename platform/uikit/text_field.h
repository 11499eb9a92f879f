#pragma once
// Text entry: a one-line field and a multi-line text view. Every change goes through the
// delegate's filter: typing one character at a time, as the keyboard does; a paste or an input
// method's commit as one change of any length.
#include <string>

#include "platform/uikit/button.h"

namespace ui {

// Length of a UTF-8 text in UTF-16 units: what the delegates count.
size_t utf16_length(const std::string& utf8);

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool should_change_characters(TextField&, TextRange, const std::string& /*replacement*/) { return true; }
  virtual bool should_return(TextField&) { return true; }
  virtual void did_begin_editing(TextField&) {}
};

enum class ReturnKey { Default, Done, Go, Search };

class TextField : public Control {
 public:
  using Control::Control;
  std::string kind() const override { return "TextField"; }
  bool can_become_first_responder() const override { return enabled && !hidden; }

  std::string text;
  std::string placeholder;
  bool secure = false;
  bool clears_on_begin_editing = false;
  bool shows_clear_button = false;
  bool autocorrection = true;
  ReturnKey return_key = ReturnKey::Default;
  TextFieldDelegate* delegate = nullptr;  // not owned

  // The user taps the field: it takes the focus (and is emptied when it clears on begin).
  void begin_editing();
  // The keyboard types `text` at the end, one character at a time; returns how many were taken.
  size_t type(const std::string& typed);
  // A paste or an input method's commit: the UTF-16 range of the text becomes `text`, in one
  // change the delegate may refuse. False when refused or when the range is not within the text
  // on character boundaries.
  bool replace(TextRange range, const std::string& text);
  // The delete key at the end; false when refused.
  bool delete_backward();
  // The return key.
  void press_return();
  // The text as the field shows it: a dot for each character when secure, never the text.
  std::string displayed_text() const;

 private:
  // One change through the filter, leaving the focus as it is.
  bool change(TextRange range, const std::string& text);
};

class TextView;

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool should_change_text(TextView&, TextRange, const std::string& /*replacement*/) { return true; }
};

class TextView : public View {
 public:
  using View::View;
  std::string kind() const override { return "TextView"; }
  bool can_become_first_responder() const override { return !hidden; }
  std::string text;
  bool editable = true;
  double content_inset_top = 0;  // how far below the top edge the text starts
  TextViewDelegate* delegate = nullptr;  // not owned
  size_t type(const std::string& typed);
  // As TextField::replace; false also when the view is not editable.
  bool replace(TextRange range, const std::string& text);
};

// Splits UTF-8 text into its characters (code points), each as UTF-8.
std::vector<std::string> utf8_characters(const std::string& text);

}  // namespace ui
