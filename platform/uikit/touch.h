#pragma once
// How a person uses the screens: find what is shown, tap it, type into it, read it. A tap only
// reaches a view that is on the key window and not covered by another view that takes touches,
// and nothing but an alert's buttons while an alert is up.
#include <string>
#include <vector>

#include "platform/uikit/view.h"

namespace ui {

class ViewController;

// True when the view and all its parents are shown and it lies on the key window.
bool is_on_screen(const View& view);
// The topmost view of the key window that takes a touch at the point (window coordinates).
View* hit_test(Point point);
// Taps the view: a control gets touch-down and touch-up-inside, a text field takes the focus.
// Returns false (and does nothing) when the tap cannot reach it.
bool tap(View& view);
// Whether a touch at the view's centre reaches it.
bool reachable(View& view);
// A finger goes down on the view and, later, lifts: a long press for each recognizer of the view
// once it has been held for the recognizer's minimum duration, else a tap when it lifts. One
// press at a time: a new one ends the last without a tap. False when the press cannot reach the
// view, or when the view lifted from is not the one pressed.
bool begin_press(View& view);
bool end_press(View& view);
// Presses the view for `seconds` of the run loop (so timers, and a stepped clock, go on): a long
// press when it lasts as long as a recognizer of the view asks, else a tap. False when the press
// cannot reach the view.
bool press_and_hold(View& view, double seconds);
// Touches the screen's background, as when dismissing the keyboard.
bool touch_background(ViewController& controller);

// Labels' texts, buttons' titles and fields' texts of the shown views, in tree order; a secure
// field reads as one dot per character.
std::vector<std::string> visible_texts(const View& root);
// The first shown view in the subtree whose text or title equals the text.
View* find_text(View& root, const std::string& text);

}  // namespace ui
