#pragma once
// Plain values the screens describe themselves with: frames, colours, images by name.
#include <cstddef>
#include <string>

namespace ui {

// A range of UTF-16 units of a text, as the platform's text calls count them.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  Point center() const { return {x + width / 2, y + height / 2}; }
};

// Insets of a rectangle's edges; a negative inset grows it on that side.
struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  static Color rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
  static Color clear() { return {}; }
  static Color white(double a = 1.0) { return {1, 1, 1, a}; }
  static Color black(double a = 1.0) { return {0, 0, 0, a}; }
  static Color orange() { return {1, 0.5, 0, 1}; }
  bool operator==(const Color&) const = default;
};

// An image of the bundle by name, or one filled with a colour.
struct Image {
  std::string name;
  Color fill;
  double width = 0, height = 0;
  bool empty() const { return name.empty() && width == 0; }
  bool operator==(const Image&) const = default;
  static Image named(std::string n) { return Image{std::move(n), {}, 0, 0}; }
  static Image filled(Color c, double w, double h) { return Image{"", c, w, h}; }
};

// The main screen in points: 320 wide, as high as the setting "device.screenHeight" (568 for
// the 4-inch phones, the default, or 480).
Rect main_screen_bounds();
// The main screen in pixels (twice the points): 640 by 1136 or 640 by 960.
Rect main_screen_pixels();

}  // namespace ui
