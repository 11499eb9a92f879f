#include "platform/uikit/screen_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/application.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/message_compose.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/switch.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/web_view.h"
#include "platform/uikit/window.h"

namespace ui {
namespace {

using nlohmann::json;

std::string css_color(const Color& c) {
  auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3g)", channel(c.red), channel(c.green), channel(c.blue),
                std::clamp(c.alpha, 0.0, 1.0));
  return text;
}

json rect(const Rect& r) { return json::array({r.x, r.y, r.width, r.height}); }

json insets(const EdgeInsets& e) { return json::array({e.top, e.left, e.bottom, e.right}); }

json image(const Image& i) {
  if (!i.name.empty()) return {{"name", i.name}};
  return {{"fill", css_color(i.fill)}, {"width", i.width}, {"height", i.height}};
}

const char* alignment_name(TextAlignment a) {
  switch (a) {
    case TextAlignment::Left: return "left";
    case TextAlignment::Center: return "center";
    case TextAlignment::Right: return "right";
  }
  return "left";
}

void add_base(const View& v, json& out) {
  out["id"] = v.id();
  out["kind"] = v.kind();
  out["frame"] = rect(v.frame);
  if (v.hidden) out["hidden"] = true;
  if (v.alpha != 1.0) out["alpha"] = v.alpha;
  if (v.scale != 1.0) out["scale"] = v.scale;
  if (v.background.alpha > 0) out["background"] = css_color(v.background);
  if (v.corner_radius > 0) out["corner_radius"] = v.corner_radius;
  if (v.border_width > 0) out["border"] = {{"width", v.border_width}, {"color", css_color(v.border_color)}};
  if (v.clips_to_bounds) out["clips"] = true;
  if (!v.user_interaction_enabled) out["touchable"] = false;
  if (v.content_offset.x != 0 || v.content_offset.y != 0)
    out["content_offset"] = json::array({v.content_offset.x, v.content_offset.y});
  if (!v.gestures.empty()) out["long_press"] = true;
  if (auto* composer = dynamic_cast<const MessageComposeViewController*>(v.controller))
    out["composer"] = {{"recipients", composer->recipients}, {"body", composer->body}};
}

void add_label(const Label& l, json& out) {
  out["text"] = l.text;
  out["font"] = {{"size", l.font_size}, {"bold", l.bold}};
  out["color"] = css_color(l.text_color);
  out["alignment"] = alignment_name(l.alignment);
  if (l.number_of_lines != 1) out["lines"] = l.number_of_lines;
  // In UTF-16 units, as the page's strings count.
  if (l.highlight.length > 0)
    out["highlight"] = {{"range", json::array({l.highlight.location, l.highlight.length})},
                        {"color", css_color(l.highlight_color)}};
}

json button_state(const Button& b, ControlState state) {
  json out = {{"title", b.title(state)}, {"color", css_color(b.title_color(state))}};
  if (Image i = b.image(state); !i.empty()) out["image"] = image(i);
  if (Image i = b.background_image(state); !i.empty()) out["background_image"] = image(i);
  return out;
}

void add_button(const Button& b, json& out) {
  out["font"] = {{"size", b.font_size}, {"bold", false}};
  out["alignment"] = alignment_name(b.content_alignment);
  if (b.title_edge_insets != EdgeInsets{}) out["title_insets"] = insets(b.title_edge_insets);
  if (b.image_edge_insets != EdgeInsets{}) out["image_insets"] = insets(b.image_edge_insets);
  const json normal = button_state(b, ControlState::Normal);
  json states = {{"normal", normal}};
  for (auto [state, name] : {std::pair{ControlState::Highlighted, "highlighted"}, {ControlState::Selected, "selected"},
                             {ControlState::Disabled, "disabled"}})
    if (json other = button_state(b, state); other != normal) states[name] = std::move(other);
  out["states"] = std::move(states);
}

void add_text_field(const TextField& f, json& out) {
  out["text"] = f.displayed_text();
  out["placeholder"] = f.placeholder;
  if (f.secure) out["secure"] = true;
  if (f.is_first_responder()) out["focused"] = true;
  if (f.shows_clear_button) out["clear_button"] = true;
  if (f.input_view) out["keyboard"] = false;
}

void add_text_view(const TextView& t, json& out) {
  out["text"] = t.text;
  if (!t.editable) out["editable"] = false;
  if (t.is_first_responder()) out["focused"] = true;
  if (t.input_view) out["keyboard"] = false;
}

const char* accessory_name(CellAccessory a) {
  switch (a) {
    case CellAccessory::None: return "none";
    case CellAccessory::DisclosureIndicator: return "disclosure";
    case CellAccessory::Checkmark: return "checkmark";
  }
  return "none";
}

void add_table(const TableView& t, json& out) {
  if (t.style == TableView::Style::Grouped) out["style"] = "grouped";
  if (!t.separators) out["separators"] = false;
  json sections = json::array();
  for (const auto& header : t.section_headers()) {
    json section = {{"y", header.y}, {"height", header.height}};
    if (!header.view) section["title"] = header.title;
    sections.push_back(std::move(section));
  }
  out["sections"] = std::move(sections);
  if (!t.index_titles().empty()) out["index_titles"] = t.index_titles();
  out["content_height"] = t.content_height();
}

void add_cell(const TableViewCell& c, json& out) {
  if (c.accessory != CellAccessory::None) out["accessory"] = accessory_name(c.accessory);
  if (c.selected) out["selected"] = true;
}

const char* picker_mode(DatePicker::Mode m) {
  switch (m) {
    case DatePicker::Mode::Time: return "time";
    case DatePicker::Mode::Date: return "date";
    case DatePicker::Mode::DateAndTime: return "datetime";
  }
  return "datetime";
}

void add_date_picker(const DatePicker& p, json& out) {
  out["date"] = p.date();
  out["mode"] = picker_mode(p.mode);
  if (p.minimum_date) out["minimum"] = *p.minimum_date;
  if (p.maximum_date) out["maximum"] = *p.maximum_date;
}

void add_web_view(const WebView& w, json& out) {
  out["url"] = w.request_url();
  out["page"] = w.page_text();
  if (w.loading()) out["loading"] = true;
}

// The bar shows the top screen's item: its title, or the views standing for it.
void add_navigation_bar(const NavigationBar& bar, json& out) {
  if (bar.bar_tint_color.alpha > 0) out["bar_tint"] = css_color(bar.bar_tint_color);
  if (bar.tint_color.alpha > 0) out["tint"] = css_color(bar.tint_color);
  if (!bar.background_image.empty()) out["background_image"] = image(bar.background_image);
  auto* nav = bar.superview() ? dynamic_cast<NavigationController*>(bar.superview()->controller) : nullptr;
  ViewController* top = nav ? nav->top() : nullptr;
  if (!top) return;
  NavigationItem& item = top->navigation_item();
  out["title"] = item.title();
  json slots = json::object();
  if (item.left_view()) slots["left"] = item.left_view()->id();
  if (item.title_view()) slots["title"] = item.title_view()->id();
  if (item.right_view()) slots["right"] = item.right_view()->id();
  out["slots"] = std::move(slots);
}

const char* indicator_style(ActivityIndicator::Style s) {
  switch (s) {
    case ActivityIndicator::Style::WhiteLarge: return "white_large";
    case ActivityIndicator::Style::White: return "white";
    case ActivityIndicator::Style::Gray: return "gray";
  }
  return "white";
}

void add_activity_indicator(const ActivityIndicator& a, json& out) {
  out["style"] = indicator_style(a.style);
  if (a.animating()) out["animating"] = true;
}

void add_kind(const View& v, json& out) {
  if (auto* control = dynamic_cast<const Control*>(&v); control && !control->enabled) out["enabled"] = false;
  if (auto* x = dynamic_cast<const Label*>(&v)) return add_label(*x, out);
  if (auto* x = dynamic_cast<const Button*>(&v)) return add_button(*x, out);
  if (auto* x = dynamic_cast<const Switch*>(&v)) {
    if (x->on) out["on"] = true;
    return;
  }
  if (auto* x = dynamic_cast<const TextField*>(&v)) return add_text_field(*x, out);
  if (auto* x = dynamic_cast<const TextView*>(&v)) return add_text_view(*x, out);
  if (auto* x = dynamic_cast<const ImageView*>(&v)) {
    if (!x->image.empty()) out["image"] = image(x->image);
    return;
  }
  if (auto* x = dynamic_cast<const ActivityIndicator*>(&v)) return add_activity_indicator(*x, out);
  if (auto* x = dynamic_cast<const TableView*>(&v)) return add_table(*x, out);
  if (auto* x = dynamic_cast<const TableViewCell*>(&v)) return add_cell(*x, out);
  if (auto* x = dynamic_cast<const DatePicker*>(&v)) return add_date_picker(*x, out);
  if (auto* x = dynamic_cast<const WebView*>(&v)) return add_web_view(*x, out);
  if (auto* x = dynamic_cast<const NavigationBar*>(&v)) return add_navigation_bar(*x, out);
}

json alert_snapshot(const AlertView& a) {
  return {{"id", a.id()},
          {"title", a.title},
          {"message", a.message},
          {"buttons", a.button_titles()},
          {"cancel", a.cancel_button_index()}};
}

json sheet_snapshot(const ActionSheet& s) {
  return {{"id", s.id()},
          {"title", s.title},
          {"buttons", s.button_titles()},
          {"cancel", s.cancel_button_index},
          {"style", s.style == ActionSheet::Style::Default ? "default" : "black"}};
}

const char* state_name(platform::ApplicationState state) {
  switch (state) {
    case platform::ApplicationState::Active: return "active";
    case platform::ApplicationState::Inactive: return "inactive";
    case platform::ApplicationState::Background: return "background";
  }
  return "active";
}

}  // namespace

json view_snapshot(const View& view) {
  json out;
  add_base(view, out);
  add_kind(view, out);
  // A hidden view draws nothing of its own or below it.
  if (view.hidden || view.subviews().empty()) return out;
  json children = json::array();
  for (const auto& child : view.subviews()) children.push_back(view_snapshot(*child));
  out["subviews"] = std::move(children);
  return out;
}

json screen_snapshot() {
  const Rect screen = main_screen_bounds();
  json alerts = json::array();
  for (const auto& alert : AlertView::shown()) alerts.push_back(alert_snapshot(*alert));
  json sheets = json::array();
  for (const auto& sheet : ActionSheet::shown()) sheets.push_back(sheet_snapshot(*sheet));
  const auto& app = platform::Application::shared();
  return {{"screen", {{"width", screen.width}, {"height", screen.height}}},
          {"window", view_snapshot(key_window())},
          {"alerts", std::move(alerts)},
          {"sheets", std::move(sheets)},
          {"application",
           {{"state", state_name(app.state())}, {"network_activity", app.network_activity_indicator_visible()}}}};
}

}  // namespace ui
