#pragma once
// A long press on a view: "began" once the finger has stayed for the minimum duration, "ended"
// when it lifts. A shorter press is an ordinary tap.
#include <functional>

namespace ui {

class LongPressGestureRecognizer {
 public:
  enum class State { Possible, Began, Ended };
  using Action = std::function<void(LongPressGestureRecognizer&)>;

  explicit LongPressGestureRecognizer(Action action) : action_(std::move(action)) {}
  double minimum_press_duration = 0.5;
  State state() const { return state_; }

  // The platform's side: the press moves the recognizer through its states.
  void set_state(State state) {
    state_ = state;
    if (action_ && state != State::Possible) action_(*this);
  }

 private:
  Action action_;
  State state_ = State::Possible;
};

}  // namespace ui
