/*
 * Edits UTF-8 text by ranges counted in UTF-16 units, the measure the delegates use. Typing,
 * pasting and deleting all become a range and a replacement: replaced() builds the new text, the
 * delegate may refuse it, and only then is it stored. Ranges that split a character or run past
 * the end are turned down before the delegate hears of them.
 */
#include "platform/uikit/text_field.h"

#include <optional>

namespace ui {

std::vector<std::string> utf8_characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xE2 shifted right by four is 0xE, so three bytes. A byte
    // that cannot lead a character counts as one by itself, so the loop always moves on.
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A character cut off at the end of the text is taken as short as it is.
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

namespace {

// Four-byte characters lie above U+FFFF and take a surrogate pair in UTF-16.
size_t utf16_units(const std::string& character) { return character.size() == 4 ? 2 : 1; }

// The byte offset of a UTF-16 offset, or npos when it is past the end or inside a character.
size_t utf8_offset(const std::string& text, size_t units) {
  size_t bytes = 0, counted = 0;
  for (const auto& c : utf8_characters(text)) {
    // For characters of 1, 4 and 1 bytes, unit 1 is byte 1 and unit 3 is byte 5. Unit 2 lies
    // inside the pair: the count jumps from 1 to 3 and never equals it, so the result is npos.
    if (counted == units) return bytes;
    counted += utf16_units(c);
    bytes += c.size();
  }
  return counted == units ? bytes : std::string::npos;
}

// The text with the UTF-16 range replaced; none when the range does not fit the text.
std::optional<std::string> replaced(const std::string& text, TextRange range, const std::string& with) {
  if (range.length > text.size()) return std::nullopt;  // a text has no more UTF-16 units than bytes
  const size_t begin = utf8_offset(text, range.location);
  // Once begin is found, location and length are each no larger than the text, so their sum cannot
  // wrap.
  const size_t end = begin == std::string::npos ? begin : utf8_offset(text, range.location + range.length);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(0, begin) + with + text.substr(end);
}

}  // namespace

size_t utf16_length(const std::string& utf8) {
  size_t units = 0;
  for (const auto& c : utf8_characters(utf8)) units += utf16_units(c);
  return units;
}

// When the focus is refused, the text stays and the delegate is not told. Clearing bypasses the
// delegate's filter and sends no editing-changed.
void TextField::begin_editing() {
  if (!become_first_responder()) return;
  if (clears_on_begin_editing) text.clear();
  if (delegate) delegate->did_begin_editing(*this);
}

// A refused character is skipped and the following ones are still tried, so the count can be less
// than the number typed.
size_t TextField::type(const std::string& typed) {
  size_t taken = 0;
  for (const std::string& c : utf8_characters(typed))
    if (replace(TextRange{utf16_length(text), 0}, c)) ++taken;
  return taken;
}

bool TextField::replace(TextRange range, const std::string& with) {
  if (!is_first_responder()) begin_editing();
  return change(range, with);
}

bool TextField::change(TextRange range, const std::string& with) {
  std::optional<std::string> changed = replaced(text, range, with);
  // The delegate is asked while the field still holds the old text; handlers of editing-changed
  // below see the new one.
  if (!changed || (delegate && !delegate->should_change_characters(*this, range, with))) return false;
  text = std::move(*changed);
  send_actions(ControlEvent::EditingChanged);
  return true;
}

bool TextField::delete_backward() {
  const auto chars = utf8_characters(text);
  if (chars.empty()) return false;
  // The last character goes as a whole: one outside the basic plane is a range of two units, any
  // other of one.
  const size_t units = utf16_units(chars.back());
  return change(TextRange{utf16_length(text) - units, units}, "");
}

void TextField::press_return() {
  if (delegate) delegate->should_return(*this);
}

std::string TextField::displayed_text() const {
  if (!secure) return text;
  std::string dots;
  for (size_t i = utf8_characters(text).size(); i > 0; --i) dots += "\u2022";
  return dots;
}

size_t TextView::type(const std::string& typed) {
  size_t taken = 0;
  for (const std::string& c : utf8_characters(typed))
    if (replace(TextRange{utf16_length(text), 0}, c)) ++taken;
  return taken;
}

// Unlike the field's version, this sends no editing-changed; the delegate's question beforehand is
// the only notice.
bool TextView::replace(TextRange range, const std::string& with) {
  if (!editable) return false;
  become_first_responder();
  std::optional<std::string> changed = replaced(text, range, with);
  if (!changed || (delegate && !delegate->should_change_text(*this, range, with))) return false;
  text = std::move(*changed);
  return true;
}

}  // namespace ui
