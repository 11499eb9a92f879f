/*
 * Applies animated changes immediately and delays only the completion, and records the transitions
 * given to each view, keyed by the view's address.
 */
#include "platform/uikit/animation.h"

#include <map>

#include "platform/foundation/run_loop.h"

namespace ui {
namespace {

std::map<const View*, std::vector<Transition>>& transition_log() {
  static std::map<const View*, std::vector<Transition>> log;
  return log;
}

}  // namespace

void animate(double duration_s, const std::function<void()>& animations, std::function<void(bool)> completion) {
  if (animations) animations();
  if (!completion) return;
  // Nothing here can interrupt an animation, so finished is always true.
  platform::RunLoop::main().perform_after(duration_s, [completion = std::move(completion)] { completion(true); });
}

void add_transition(View& view, Transition transition) { transition_log()[&view].push_back(std::move(transition)); }

const std::vector<Transition>& transitions_of(const View& view) {
  // A shared empty list gives the returned reference something lasting to point to, without adding
  // an entry for the view.
  static const std::vector<Transition> none;
  auto it = transition_log().find(&view);
  return it == transition_log().end() ? none : it->second;
}

}  // namespace ui
