#pragma once
// Builds the test screens: a new view of the kind at the frame, added to the screen's view.
#include <memory>

#include "platform/uikit/view_controller.h"

template <class T>
std::shared_ptr<T> add_view(ui::ViewController& screen, ui::Rect frame) {
  auto view = ui::make<T>();
  view->frame = frame;
  screen.view().add_subview(view);
  return view;
}
