#pragma once
// Animations change their views at once (the model holds end states); the completion runs when
// the duration has passed on the main run loop, so timing stays as on the phone.
#include <functional>
#include <string>
#include <vector>

namespace ui {

class View;

void animate(double duration_s, const std::function<void()>& animations,
             std::function<void(bool finished)> completion = {});

// A layer transition (the kind the navigation controller's view is given before a push).
struct Transition {
  double duration_s = 0.25;
  std::string type;     // "fade", "push", ...
  std::string subtype;  // "fromRight", ...
  std::string timing;   // "easeInEaseOut", ...
};

void add_transition(View& view, Transition transition);
// The transitions a view was given, newest last.
const std::vector<Transition>& transitions_of(const View& view);

}  // namespace ui
