#pragma once
// The one row of the caller-ID and key-tone screens: what the setting does, and its switch.
#include <memory>
#include <string>

#include "platform/uikit/switch.h"

// Adds the explanation and the switch to the view; from iOS 7 on the switch sits 3 points higher
// than its place in the layout, to line up with the flat look's taller switch.
std::shared_ptr<ui::Switch> addSettingSwitch(ui::View& view, const std::string& name, const std::string& explanation);
