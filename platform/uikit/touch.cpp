/*
 * Plays a person's touches on the view tree and reads back the texts shown there. A touch is
 * delivered only if reachable() finds the view, or something in its own branch, at its centre with
 * no modal alert up. A press is kept in one shared record between begin_press() and end_press(),
 * while timers on the main run loop start its long-press recognizers; a press that none of them
 * took ends as a tap.
 */
#include "platform/uikit/touch.h"

#include "platform/foundation/run_loop.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace ui {
namespace {

View* hit(View& view, Point point) {
  // A view that fails here shuts out its whole subtree.
  if (view.hidden || !view.user_interaction_enabled || view.alpha < 0.01) return nullptr;
  const auto& children = view.subviews();
  // Later subviews are drawn on top, so they are tried first. Children come before the view's own
  // frame check, so a child reaching outside its parent can still be hit.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (View* found = hit(**it, point)) return found;
  return view.frame_in_root().contains(point) ? &view : nullptr;
}

// The text a person reads off a view, "" for views without one.
std::string text_of(const View& view) {
  if (auto* label = dynamic_cast<const Label*>(&view)) return label->text;
  if (auto* button = dynamic_cast<const Button*>(&view)) return button->title();
  // Secure fields give their dots, so neither visible_texts() nor find_text() works with the
  // password.
  if (auto* field = dynamic_cast<const TextField*>(&view)) return field->displayed_text();
  if (auto* text = dynamic_cast<const TextView*>(&view)) return text->text;
  return {};
}

void collect_texts(const View& view, std::vector<std::string>& out) {
  if (view.hidden || view.alpha < 0.01) return;
  if (std::string text = text_of(view); !text.empty()) out.push_back(std::move(text));
  for (const auto& child : view.subviews()) collect_texts(*child, out);
}

// The view is held weakly, so a pending press does not keep a removed view alive.
struct Press {
  std::weak_ptr<View> view;
  std::vector<platform::RunLoop::TimerId> timers;
};
Press current_press;  // main thread only

// Cancels the pending recognizers of the press; true when one of them had begun (and now ends).
bool release_press() {
  using State = LongPressGestureRecognizer::State;
  // The record is emptied before any recognizer changes state, so a press begun in response is not
  // overwritten.
  Press press = std::move(current_press);
  current_press = {};
  // Timers are cancelled before the view is looked up, so they go even if the view no longer
  // exists.
  for (auto timer : press.timers) platform::RunLoop::main().cancel(timer);
  auto view = press.view.lock();
  if (!view) return false;
  bool long_press = false;
  for (const auto& recognizer : view->gestures) {
    // A begun recognizer passes through Ended on its way back to Possible, ready for the next
    // press.
    if (recognizer->state() == State::Began) {
      recognizer->set_state(State::Ended);
      long_press = true;
    }
    recognizer->set_state(State::Possible);
  }
  return long_press;
}

}  // namespace

// Climbs to the key window; a view in a detached tree runs out of parents and is not on screen.
bool is_on_screen(const View& view) {
  for (const View* v = &view; v; v = v->superview()) {
    if (v->hidden || v->alpha < 0.01) return false;
    if (v == &key_window()) return true;
  }
  return false;
}

View* hit_test(Point point) { return hit(key_window(), point); }

bool reachable(View& view) {
  if (modal_alert_shown() || !is_on_screen(view)) return false;
  // Only the centre is tested. A label inside a button does not block the button, but an unrelated
  // view over its centre does.
  View* top = hit_test(view.frame_in_root().center());
  // A view without a size is reached through the view under it.
  return top && (top == &view || top->is_descendant_of(view) || view.is_descendant_of(*top));
}

bool begin_press(View& view) {
  // A press still open is released first, even when the new one then fails.
  release_press();
  if (!reachable(view)) return false;
  current_press.view = view.weak_from_this();
  // The timers need the main run loop to run; without that no recognizer begins and the press ends
  // as a tap.
  for (const auto& recognizer : view.gestures)
    current_press.timers.push_back(platform::RunLoop::main().perform_after(
        recognizer->minimum_press_duration,
        [recognizer] { recognizer->set_state(LongPressGestureRecognizer::State::Began); }));
  return true;
}

bool end_press(View& view) {
  // A press on another view is left as it is.
  if (current_press.view.lock().get() != &view) return false;
  // Holds the view through the release and the tap, whose handlers may drop it from the tree.
  auto keep = view.weak_from_this().lock();
  return release_press() || tap(view);
}

bool press_and_hold(View& view, double seconds) {
  if (!begin_press(view)) return false;
  auto keep = view.weak_from_this().lock();
  // With a minimum duration of 0.5, holding for 1 second gives a long press and holding for 0.2 a
  // tap.
  platform::RunLoop::main().run_for(seconds);
  return end_press(view);
}

bool tap(View& view) {
  if (!reachable(view)) return false;
  // A field takes the focus on touch and gets no touch-up-inside, unlike the other controls below.
  if (auto* field = dynamic_cast<TextField*>(&view)) {
    field->begin_editing();
    field->send_actions(ControlEvent::TouchDown);
    return true;
  }
  if (auto* control = dynamic_cast<Control*>(&view)) {
    if (!control->enabled) return false;
    // The first action may remove the control, which must outlive the second send.
    auto keep = control->weak_from_this().lock();
    control->send_actions(ControlEvent::TouchDown);
    control->send_actions(ControlEvent::TouchUpInside);
  }
  // For a view that is not a control, true means only that the touch would reach it; nothing is
  // sent.
  return true;
}

bool touch_background(ViewController& controller) {
  View& root = controller.view();
  if (modal_alert_shown() || !is_on_screen(root)) return false;
  View* top = hit_test(root.frame_in_root().center());
  // A view from outside the controller's tree lying over the centre takes the touch instead.
  if (!top || !top->is_descendant_of(root)) return false;
  controller.touches_ended();
  return true;
}

// Texts come parent first, then subviews from back to front, without hidden or almost transparent
// branches.
std::vector<std::string> visible_texts(const View& root) {
  std::vector<std::string> out;
  collect_texts(root, out);
  return out;
}

// Returns the first exact match, a parent before its subviews. Only hidden branches are skipped
// here, so a transparent view can still be found.
View* find_text(View& root, const std::string& text) {
  if (root.hidden) return nullptr;
  if (text_of(root) == text) return &root;
  for (const auto& child : root.subviews())
    if (View* found = find_text(*child, text)) return found;
  return nullptr;
}

}  // namespace ui
