#pragma once
// Sending a request text of configAPI the way every screen does: split at the first "?" into the
// address and the JSON body, POST it, show the wait box while it is out, and hand the parsed reply
// (any HTTP reply) or the failure (no reply) to the screen, on the main thread. A reply must come
// within 10 s (the setting "accountServer.timeoutSeconds" shortens that for tests).
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// The text form of a JSON value as the replies are read: a string as it is, a number in decimal,
// true and false as "1" and "0"; "" for anything else.
std::string json_text(const nlohmann::json& value);

// A reply of the account server.
struct ServerReply {
  long status = 0;
  std::string text;                // the body decoded by its declared charset
  nlohmann::json document;         // the parsed object; null when the text is not a JSON object

  // "result" begins with "ok"; anything else, or no member, is a refusal.
  bool ok() const;
  // The text form of "replystr": "" when absent.
  std::string replystr() const { return member_text("replystr"); }
  // A string as it is, a number in decimal; "" when absent or of another kind.
  std::string member_text(const std::string& name) const;

  static ServerReply from_text(long status, std::string text);
};

class serverRequest {
 public:
  using ReplyHandler = std::function<void(const ServerReply&)>;
  using FailureHandler = std::function<void()>;

  // Returns false, sending nothing, when the text holds no "?" (such as "num ERROR").
  static bool send(const std::string& request_text, ReplyHandler on_reply, FailureHandler on_failure,
                   bool show_wait = true);
  // GET of a document of the account server, with the same wait box and handlers.
  static void get(const std::string& url, ReplyHandler on_reply, FailureHandler on_failure, bool show_wait = true);

  // The alert "提示" with the message and the button "确定".
  static void showAlert(const std::string& message, const std::string& title = "提示");
  // The alert every screen shows when no reply came.
  static void showNoConnectionAlert();

  static constexpr const char* kNoConnection = "未连接到服务器！";
  static constexpr const char* kWaitText = "请稍候";
};
