/*
 * Drives a headless Chromium through chromedriver's WebDriver interface over local HTTP. start()
 * launches the driver, reads its port from its log and opens a session; the other operations put
 * that session's id in their paths and go through call(), which turns every kind of failure into
 * an empty result. Elements travel as reference strings, which find_css and find_text return and
 * click, scroll and screenshot take. Lookups poll, since a page may still be changing.
 */
#include "testing/support/browser.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

namespace testing_support {
namespace {

using nlohmann::json;

// The key under which WebDriver hands out element references.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// Gathers six bits per letter and emits a byte whenever eight are there. For "TWFu", T is 19 and W
// is 22, so value is 19 * 64 + 22 = 1238 with 12 bits; shifted right by 4 that gives 77, "M", and
// the 4 bits left over begin the next byte. Bits that fill no byte at the end are dropped.
std::string base64_decode(const std::string& text) {
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const size_t digit = letters.find(c);
    if (digit == std::string::npos) continue;  // padding and line breaks
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xff));
    }
  }
  return out;
}

// chromedriver prints the port it took when asked for port 0.
int driver_port(const std::string& log) {
  static const std::regex started(R"(started successfully on port (\d+))");
  std::smatch match;
  // 0 means the line is not in the log yet, so start() keeps polling.
  return std::regex_search(log, match, started) ? std::stoi(match[1]) : 0;
}

json browser_arguments(int width, int height, const std::string& profile) {
  json args = {"--headless",
               "--disable-gpu",
               "--disable-quic",
               "--no-first-run",
               "--disable-background-networking",
               "--disable-component-update",
               "--disable-sync",
               "--no-proxy-server",
               "--disable-dev-shm-usage",
               "--force-device-scale-factor=1",
               "--lang=zh-CN",
               "--window-size=" + std::to_string(width) + "," + std::to_string(height),
               "--user-data-dir=" + profile};
  // Chromium's sandbox cannot start as root.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

}  // namespace

// Asks done() at least once, even with a timeout of 0, and once more after the deadline, so a
// condition that came true during the last sleep still counts. A slow done() is not interrupted
// and can overrun the timeout.
bool wait_until(const std::function<bool()>& done, double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(timeout_s * 1000));
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Browser::Browser() = default;

Browser::~Browser() { stop(); }

bool Browser::start(int width, int height) {
  if (!driver_.start({"chromedriver", "--port=0", "--allowed-ips=127.0.0.1"}, dir_.file("chromedriver.log"))) return false;
  // The port has to be known before the session request, because call() refuses to send without
  // one.
  if (!wait_until([&] { return (port_ = driver_port(driver_.log())) > 0; }, 20)) return false;
  const json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", browser_arguments(width, height, dir_.file("profile"))}}}}}}}};
  auto reply = call("POST", "/session", capabilities);
  if (!reply || !(*reply)["value"].contains("sessionId")) return false;
  session_ = (*reply)["value"]["sessionId"];
  return true;
}

void Browser::stop() {
  // The session ends while the driver still runs and port_ is still set, as call() needs both.
  // Cleared fields make a second stop(), such as the destructor's, do nothing.
  if (!session_.empty()) call("DELETE", "/session/" + session_);
  session_.clear();
  if (driver_.running()) driver_.stop(3000);
  port_ = 0;
}

// Gives the parsed reply only for status 200 with valid JSON. No port, a broken connection and a
// WebDriver error, such as an element that was not found, all give nullopt, so callers cannot tell
// them apart.
std::optional<json> Browser::call(const std::string& method, const std::string& path, const json& body) {
  if (port_ <= 0) return std::nullopt;
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(10);
  client.set_read_timeout(60);
  // WebDriver expects a JSON object with a POST, hence "{}" when there is no body.
  httplib::Result result = method == "GET"      ? client.Get(path)
                           : method == "DELETE" ? client.Delete(path)
                                                : client.Post(path, body.is_null() ? "{}" : body.dump(), "application/json");
  if (!result) return std::nullopt;
  json reply = json::parse(result->body, nullptr, false);
  if (result->status != 200 || reply.is_discarded()) return std::nullopt;
  return reply;
}

bool Browser::open(const std::string& url) {
  return call("POST", "/session/" + session_ + "/url", {{"url", url}}).has_value();
}

// Returns the first match in the document whether or not it is visible, unlike find_text.
std::optional<std::string> Browser::find_css(const std::string& selector, double timeout_s) {
  std::optional<std::string> found;
  wait_until(
      [&] {
        auto reply = call("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", selector}});
        if (reply && (*reply)["value"].contains(kElementKey)) found = (*reply)["value"][kElementKey];
        return found.has_value();
      },
      timeout_s);
  return found;
}

// Compares the text nodes directly inside each element, trimmed, with the whole text. An element
// that merely contains the match deeper down is therefore passed over, and so is one that is not
// visible. Null from the script, or a failed call, means another try until the timeout.
std::optional<std::string> Browser::find_text(const std::string& text, double timeout_s) {
  static const std::string script = R"(
    for (const e of document.querySelectorAll('body *')) {
      const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() === arguments[0]);
      if (own && e.checkVisibility()) return e;
    }
    return null;)";
  std::optional<std::string> found;
  wait_until(
      [&] {
        const json element = run_script(script, {text});
        if (element.is_object() && element.contains(kElementKey)) found = element[kElementKey];
        return found.has_value();
      },
      timeout_s);
  return found;
}

bool Browser::click(const std::string& element) {
  return call("POST", "/session/" + session_ + "/element/" + element + "/click", json::object()).has_value();
}

bool Browser::tap_text(const std::string& text, double timeout_s) {
  const auto element = find_text(text, timeout_s);
  return element && click(*element);
}

bool Browser::tap_field(const std::string& shown, double timeout_s) {
  // A click that succeeds does not prove that the field took the focus, so each round finds the
  // text afresh, clicks it and waits up to half a second for the focused class before starting
  // over.
  return wait_until(
      [&] {
        const auto element = find_text(shown, 0);
        if (!element || !click(*element)) return false;
        const json argument = json::array({as_argument(*element)});
        return wait_until(
            [&] { return run_script("return arguments[0].closest('.field.focused') !== null", argument) == true; },
            0.5);
      },
      timeout_s);
}

// The keys go to whatever has the focus, so the field must be focused first, as tap_field does.
bool Browser::type(const std::string& text) {
  json keys = json::array();
  // One key down and up per character (code point) of the UTF-8 text.
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length: "a" is 0x61 and takes 1 byte, "登" starts with 0xE7 and takes
    // 3. Cutting inside a character would leave invalid UTF-8, which the JSON library refuses to
    // write out.
    const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    const std::string key = text.substr(i, n);
    keys.push_back({{"type", "keyDown"}, {"value", key}});
    keys.push_back({{"type", "keyUp"}, {"value", key}});
    i += n;
  }
  const json actions = {{"actions", json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", keys}}})}};
  return call("POST", "/session/" + session_ + "/actions", actions).has_value();
}

bool Browser::scroll(const std::string& element, int delta_y) {
  // The origin makes x and y offsets from the element's centre, so the wheel turns over its
  // middle; a positive delta_y scrolls down.
  const json wheel = {{"type", "scroll"}, {"x", 0}, {"y", 0}, {"deltaX", 0}, {"deltaY", delta_y},
                      {"origin", as_argument(element)}};
  const json actions = {{"actions", json::array({{{"type", "wheel"}, {"id", "wheel"}, {"actions", {wheel}}}})}};
  return call("POST", "/session/" + session_ + "/actions", actions).has_value();
}

std::string Browser::page_source() {
  auto reply = call("GET", "/session/" + session_ + "/source");
  return reply && (*reply)["value"].is_string() ? (*reply)["value"].get<std::string>() : "";
}

// The script is run as a function body, so it needs a return to give a value. Null comes back both
// for a failed call and for a script that returned null.
json Browser::run_script(const std::string& script, const json& arguments) {
  auto reply = call("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", arguments}});
  return reply ? (*reply)["value"] : json();
}

// The driver turns an object with this key back into the page's element before the script sees it.
json Browser::as_argument(const std::string& element) { return {{kElementKey, element}}; }

bool Browser::screenshot(const std::string& element, const std::string& path) {
  auto reply = call("GET", "/session/" + session_ + "/element/" + element + "/screenshot");
  if (!reply || !(*reply)["value"].is_string()) return false;
  std::ofstream out(path, std::ios::binary);
  out << base64_decode((*reply)["value"]);
  return static_cast<bool>(out);
}

}  // namespace testing_support
