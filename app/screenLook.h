#pragma once
// Looks the app's screens share: the full-screen background and the back button of the screens
// outside the navigation stacks (login, registration, password retrieval), the pictures of the
// buttons that send a form, and the system version that decides between the old and the flat look.
#include <memory>
#include <string>

#include "platform/uikit/button.h"

namespace screenLook {

// The main screen is the 4-inch one: 640 by 1136 pixels.
bool tallScreen();
// The device runs iOS 7.0 or later.
bool iOS7OrLater();

// "bj1136" on the 4-inch screen, else "bj960", over the whole screen and behind everything else
// in the view.
std::shared_ptr<ui::ImageView> addBackground(ui::View& view);
// A custom 24 by 24 button at (10, 20) with "btn_back_bg", added to the view.
std::shared_ptr<ui::Button> addBackButton(ui::View& view);
// The background picture `normal` in the normal state and "butbg4" when highlighted, and
// `highlightedTitle` as the highlighted title colour.
void styleButton(ui::Button& button, const std::string& normal, ui::Color highlightedTitle);

}  // namespace screenLook
