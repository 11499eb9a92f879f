/*
 * Derives the main screen's size from a setting.
 */
#include "platform/uikit/geometry.h"

#include <cstdlib>

#include "platform/foundation/settings.h"

namespace ui {

Rect main_screen_bounds() {
  const double height = std::atof(platform::Settings::shared().get("device.screenHeight", "568").c_str());
  // atof gives 0 for text that is not a number, so such a setting falls back to 568.
  return {0, 0, 320, height > 0 ? height : 568};
}

Rect main_screen_pixels() {
  const Rect points = main_screen_bounds();
  return {0, 0, points.width * 2, points.height * 2};
}

}  // namespace ui
