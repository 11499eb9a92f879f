#pragma once
// The view tree: every screen is a tree of these plain records, which tests read, tap and type
// into, and which a presenter for people can draw. Views are shared; a parent holds its
// children, a child knows its parent without holding it.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/geometry.h"
#include "platform/uikit/object_id.h"

namespace ui {

class LongPressGestureRecognizer;
class ViewController;

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {}) : frame(frame) {}
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual std::string kind() const { return "View"; }
  uint64_t id() const { return id_; }

  Rect frame;
  bool hidden = false;
  int tag = 0;
  Color background = Color::clear();
  double alpha = 1.0;
  double scale = 1.0;  // the layer's scale, for animations
  double corner_radius = 0;
  double border_width = 0;  // the layer's border, drawn inside the frame
  Color border_color = Color::clear();
  bool clips_to_bounds = false;
  bool user_interaction_enabled = true;
  std::shared_ptr<View> input_view;  // a text field's keyboard replacement
  // How far a scroll view's content is scrolled: its subviews lie that much higher on screen.
  Point content_offset;

  void add_subview(const std::shared_ptr<View>& child);
  void remove_from_superview();
  void bring_subview_to_front(const std::shared_ptr<View>& child);
  void send_subview_to_back(const std::shared_ptr<View>& child);
  const std::vector<std::shared_ptr<View>>& subviews() const { return children_; }
  View* superview() const { return parent_; }
  bool is_descendant_of(const View& ancestor) const;
  // The first view with the tag in this subtree, this view included; none when absent.
  View* view_with_tag(int wanted);
  // The frame in the coordinates of the tree's root.
  Rect frame_in_root() const;
  View& root();

  // Keyboard focus: at most one view of the process holds it.
  virtual bool can_become_first_responder() const { return false; }
  bool is_first_responder() const;
  bool become_first_responder();
  bool resign_first_responder();
  // Resigns the focus anywhere in this subtree.
  void end_editing();

  void add_gesture_recognizer(std::shared_ptr<LongPressGestureRecognizer> recognizer) {
    gestures.push_back(std::move(recognizer));
  }
  std::vector<std::shared_ptr<LongPressGestureRecognizer>> gestures;

  // The controller whose root view this is, if any.
  ViewController* controller = nullptr;

 private:
  const uint64_t id_ = next_object_id();
  View* parent_ = nullptr;
  std::vector<std::shared_ptr<View>> children_;
};

// The view that holds the keyboard focus, if any.
View* first_responder();

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

enum class TextAlignment { Left, Center, Right };

class Label : public View {
 public:
  using View::View;
  std::string kind() const override { return "Label"; }
  std::string text;
  double font_size = 17;
  bool bold = false;
  Color text_color = Color::black();
  TextAlignment alignment = TextAlignment::Left;
  int number_of_lines = 1;
  // A part of the text drawn in its own colour, as attributed text is; none when its length is 0.
  TextRange highlight;
  Color highlight_color;
  // Sizes the frame to the text: half the font size per byte of the text, one line high.
  void size_to_fit();
  // Highlights the first occurrence of `part` in the text; removes the highlight when it does not
  // occur (or is empty).
  void highlight_first(const std::string& part, Color color);
  // The highlighted part of the text, "" when none.
  std::string highlighted_text() const;
};

class ImageView : public View {
 public:
  using View::View;
  std::string kind() const override { return "ImageView"; }
  Image image;
};

class ActivityIndicator : public View {
 public:
  enum class Style { WhiteLarge, White, Gray };
  explicit ActivityIndicator(Style style = Style::White);
  std::string kind() const override { return "ActivityIndicator"; }
  Style style;
  bool hides_when_stopped = true;
  bool animating() const { return animating_; }
  void start_animating();
  void stop_animating();

 private:
  bool animating_ = false;
};

}  // namespace ui
