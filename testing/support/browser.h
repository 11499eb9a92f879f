#pragma once
// Headless Chromium driven through chromedriver (WebDriver) for tests that use a page as a
// person would: open it, find things by what they show, click, type, scroll, take screenshots.
// Both run on 127.0.0.1 with a new empty profile and are stopped by their pid.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/support/peer_process.h"

namespace testing_support {

class Browser {
 public:
  Browser();
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Starts chromedriver and a browser of `width` by `height` CSS pixels; false (with the log
  // kept) when either cannot be started.
  bool start(int width = 480, int height = 800);
  void stop();
  std::string log() const { return driver_.log(); }

  bool open(const std::string& url);
  // An element (its WebDriver reference) by CSS selector, once it exists, within `timeout_s`;
  // none after that.
  std::optional<std::string> find_css(const std::string& selector, double timeout_s = 10);
  // The first shown element whose own text is exactly `text`.
  std::optional<std::string> find_text(const std::string& text, double timeout_s = 10);
  bool click(const std::string& element);
  // Clicks the first shown element whose own text is exactly `text`, once it is there.
  bool tap_text(const std::string& text, double timeout_s = 10);
  // Clicks the presenter's text field showing `shown` until the page shows that it takes the
  // keys, as a person taps again while a splash still fades.
  bool tap_field(const std::string& shown, double timeout_s = 10);
  // Keys typed on the keyboard into whatever has the focus: one key press per character;
  // "\uE003" is backspace, "\uE007" return.
  bool type(const std::string& text);
  // A turn of the mouse wheel over the element's centre.
  bool scroll(const std::string& element, int delta_y);
  std::string page_source();
  // Runs the script in the page; `arguments` are JSON values or elements (as_argument).
  nlohmann::json run_script(const std::string& script, const nlohmann::json& arguments = nlohmann::json::array());
  static nlohmann::json as_argument(const std::string& element);
  // A PNG of the element as drawn, written to `path`.
  bool screenshot(const std::string& element, const std::string& path);

 private:
  std::optional<nlohmann::json> call(const std::string& method, const std::string& path,
                                     const nlohmann::json& body = nullptr);

  TempDir dir_{"browser"};
  PeerProcess driver_;
  int port_ = 0;
  std::string session_;
};

// Seconds on the real clock while `done` stays false, checking every 50 ms; returns done().
bool wait_until(const std::function<bool()>& done, double timeout_s);

}  // namespace testing_support
