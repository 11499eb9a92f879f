/*
 * Turns keyboard input into edits at the end of the text, one code point at a time. Each edit is
 * first offered to the delegate as a range in UTF-16 units, while the text itself is held in
 * UTF-8. A field sends EditingChanged after an accepted edit; the text view sends no action.
 */
#include "platform/uikit/text_field.h"

namespace ui {

std::vector<std::string> utf8_characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four.
    // Other bytes, such as a stray continuation byte, count as one, so the loop still advances.
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

size_t utf16_length(const std::string& utf8) {
  size_t units = 0;
  // Four-byte characters take a surrogate pair in UTF-16, so a plain letter and a four-byte emoji
  // count 1 + 2 = 3.
  for (const auto& c : utf8_characters(utf8)) units += c.size() == 4 ? 2 : 1;
  return units;
}

namespace {

// Removes the last character (code point) of UTF-8 text; returns its UTF-16 length.
size_t drop_last_character(std::string& text) {
  auto chars = utf8_characters(text);
  if (chars.empty()) return 0;
  const size_t units = chars.back().size() == 4 ? 2 : 1;
  text.resize(text.size() - chars.back().size());
  return units;
}

}  // namespace

void TextField::begin_editing() {
  if (!become_first_responder()) return;
  if (clears_on_begin_editing) text.clear();
  if (delegate) delegate->did_begin_editing(*this);
}

size_t TextField::type(const std::string& typed) {
  if (!is_first_responder()) begin_editing();
  size_t taken = 0;
  for (const std::string& c : utf8_characters(typed)) {
    // Measured anew for each character, as the delegate or an action may have changed the text.
    const TextRange at{utf16_length(text), 0};
    if (delegate && !delegate->should_change_characters(*this, at, c)) continue;
    text += c;
    ++taken;
    send_actions(ControlEvent::EditingChanged);
  }
  return taken;
}

bool TextField::delete_backward() {
  if (text.empty()) return false;
  // Cut on a copy, so a refusal needs no undoing; for "ab" the delegate sees location 1, length 1.
  std::string shorter = text;
  const size_t units = drop_last_character(shorter);
  const TextRange range{utf16_length(shorter), units};
  if (delegate && !delegate->should_change_characters(*this, range, "")) return false;
  text = std::move(shorter);
  send_actions(ControlEvent::EditingChanged);
  return true;
}

void TextField::press_return() {
  if (delegate) delegate->should_return(*this);
}

size_t TextView::type(const std::string& typed) {
  if (!editable) return 0;
  become_first_responder();
  size_t taken = 0;
  for (const std::string& c : utf8_characters(typed)) {
    if (delegate && !delegate->should_change_text(*this, TextRange{utf16_length(text), 0}, c)) continue;
    text += c;
    ++taken;
  }
  return taken;
}

}  // namespace ui
