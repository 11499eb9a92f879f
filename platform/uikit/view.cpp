/*
 * Keeps the links of the view tree, the keyboard focus and the small computations of the plain
 * views. The child list owns, the parent pointer does not, so adding, removing and destroying a
 * view each update both sides. The focus is one pointer for the whole process, cleared when its
 * view dies or is taken out of its parent.
 */
#include "platform/uikit/view.h"

#include <algorithm>

#include "platform/uikit/text_field.h"

namespace ui {
namespace {

View* focused_view = nullptr;  // main thread only

}  // namespace

// Children that live on (a screen's view kept by its controller) must not point at a freed parent.
View::~View() {
  if (focused_view == this) focused_view = nullptr;
  for (const auto& child : children_) child->parent_ = nullptr;
}

void View::add_subview(const std::shared_ptr<View>& child) {
  if (!child || child.get() == this) return;
  std::shared_ptr<View> keep = child;  // it may be moving from another parent
  child->remove_from_superview();
  child->parent_ = this;
  children_.push_back(keep);
}

void View::remove_from_superview() {
  if (!parent_) return;
  View* parent = parent_;
  parent_ = nullptr;
  if (focused_view && focused_view->is_descendant_of(*this)) focused_view = nullptr;
  auto& siblings = parent->children_;
  // Comes last because the list may hold the last reference to this view, which is then destroyed
  // here.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; }),
                 siblings.end());
}

void View::bring_subview_to_front(const std::shared_ptr<View>& child) {
  // Adding a child again takes it out and appends it; taking it out drops a focus held inside it.
  if (child && child->parent_ == this) add_subview(child);
}

void View::send_subview_to_back(const std::shared_ptr<View>& child) {
  if (!child || child->parent_ != this) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  // With children a, b, c, d, sending c back gives c, a, b, d; nothing leaves the tree, so the
  // focus stays.
  std::rotate(children_.begin(), it, it + 1);
}

bool View::is_descendant_of(const View& ancestor) const {
  for (const View* v = this; v; v = v->parent_)
    if (v == &ancestor) return true;
  return false;
}

View* View::view_with_tag(int wanted) {
  if (tag == wanted) return this;
  for (const auto& child : children_)
    if (View* found = child->view_with_tag(wanted)) return found;
  return nullptr;
}

Rect View::frame_in_root() const {
  Rect r = frame;
  // A view at y 100 in a parent at y 64 scrolled by 30 comes out at 100 + 64 - 30 = 134. Its own
  // content_offset is left out, as that shifts only its subviews.
  for (const View* v = parent_; v; v = v->parent_) {
    r.x += v->frame.x - v->content_offset.x;
    r.y += v->frame.y - v->content_offset.y;
  }
  return r;
}

View& View::root() {
  View* v = this;
  while (v->parent_) v = v->parent_;
  return *v;
}

View* first_responder() { return focused_view; }

bool View::is_first_responder() const { return focused_view == this; }

bool View::become_first_responder() {
  if (!can_become_first_responder()) return false;
  focused_view = this;
  return true;
}

bool View::resign_first_responder() {
  if (focused_view == this) focused_view = nullptr;
  return true;
}

void View::end_editing() {
  if (focused_view && focused_view->is_descendant_of(*this)) focused_view = nullptr;
}

void Label::size_to_fit() {
  frame.width = static_cast<double>(text.size()) * font_size / 2;
  frame.height = font_size * 1.2;
}

void Label::highlight_first(const std::string& part, Color color) {
  const size_t at = part.empty() ? std::string::npos : text.find(part);
  // The search counts bytes, the range UTF-16 units: for "ab" in "你好ab" the byte position is 6 but
  // the location 2.
  highlight = at == std::string::npos ? TextRange{} : TextRange{utf16_length(text.substr(0, at)), utf16_length(part)};
  highlight_color = color;
}

std::string Label::highlighted_text() const {
  std::string out;
  size_t units = 0;
  for (const std::string& character : utf8_characters(text)) {
    // A character is taken whole when its first unit lies in the range.
    if (units >= highlight.location && units < highlight.location + highlight.length) out += character;
    units += utf16_length(character);
  }
  return out;
}

ActivityIndicator::ActivityIndicator(Style s) : View(Rect{0, 0, s == Style::WhiteLarge ? 37.0 : 20.0, s == Style::WhiteLarge ? 37.0 : 20.0}), style(s) {}

void ActivityIndicator::start_animating() {
  animating_ = true;
  hidden = false;
}

void ActivityIndicator::stop_animating() {
  animating_ = false;
  if (hides_when_stopped) hidden = true;
}

}  // namespace ui
