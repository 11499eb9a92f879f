#pragma once
// The whole screen as one JSON value, for a presenter that draws it for a person: the key
// window's tree, the alerts and sheets shown over it, and the application's state. Each view
// carries its id (input_by_id.h takes it back), its kind, frame (in its parent's coordinates),
// look and texts; values that are at their defaults are left out. Secure text is given as a
// mask of its length only, so a password never leaves the model. Main thread only.
#include <nlohmann/json.hpp>

namespace ui {

class View;

nlohmann::json screen_snapshot();
nlohmann::json view_snapshot(const View& view);

}  // namespace ui
