#include "app/serverRequest.h"

#include <cstdlib>

#include "app/tipsMsg.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/net/http_client.h"
#include "platform/uikit/alert_view.h"

namespace {

constexpr double kTimeoutSeconds = 10.0;

double request_timeout() {
  // Tests shorten the wait for a server that never answers.
  const std::string text = platform::Settings::shared().get("accountServer.timeoutSeconds");
  // atof gives 0 for text that is no number, so an unset, malformed, zero or negative setting
  // falls back to 10 s. There is no upper limit: "30" waits 30 s.
  const double value = text.empty() ? 0 : std::atof(text.c_str());
  return value > 0 ? value : kTimeoutSeconds;
}

void post(platform::net::HttpRequest request, serverRequest::ReplyHandler on_reply,
          serverRequest::FailureHandler on_failure, bool show_wait) {
  request.timeout_s = request_timeout();
  platform::net::HttpClient::shared().send(
      std::move(request),
      [on_reply = std::move(on_reply), show_wait](const platform::net::HttpResponse& response) {
        // The box comes down before the handler runs; in the other order, this dismiss would take
        // down the box of a new request the handler had sent.
        if (show_wait) tipsMsg::dismiss();
        if (on_reply) on_reply(ServerReply::from_text(response.status, response.text()));
      },
      [on_failure = std::move(on_failure), show_wait](const platform::net::HttpError&) {
        if (show_wait) tipsMsg::dismiss();
        if (on_failure) on_failure();
      });
  // Relies on both handlers running after this line: a dismiss that came first would leave the
  // cover up.
  if (show_wait) tipsMsg::show(serverRequest::kWaitText, true, 1.0);
}

}  // namespace

ServerReply ServerReply::from_text(long status, std::string text) {
  ServerReply reply;
  reply.status = status;
  // With exceptions off, malformed text yields a discarded value. That is no object, so the next
  // line turns it into null, as it does an array or a bare number.
  reply.document = nlohmann::json::parse(text, nullptr, false);
  if (!reply.document.is_object()) reply.document = nullptr;
  reply.text = std::move(text);
  return reply;
}

std::string json_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number()) return value.dump();
  return {};
}

std::string ServerReply::member_text(const std::string& name) const {
  if (!document.is_object()) return {};
  auto it = document.find(name);
  return it == document.end() ? std::string() : json_text(*it);
}

// rfind from position 0 can match only at the start: "ok,1" passes, "not ok" does not.
bool ServerReply::ok() const { return member_text("result").rfind("ok", 0) == 0; }

bool serverRequest::send(const std::string& request_text, ReplyHandler on_reply, FailureHandler on_failure,
                         bool show_wait) {
  const size_t split = request_text.find('?');
  // Neither handler runs in this case, so the return value is the caller's only notice.
  if (split == std::string::npos) {
    platform::log_warning("account-server request text has no endpoint; nothing sent");
    return false;
  }
  platform::net::HttpRequest request;
  request.url = request_text.substr(0, split);
  request.method = "POST";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // Only the first "?" splits: in addr?{"q":"a?b"} the second one stays in the body.
  request.body = request_text.substr(split + 1);
  post(std::move(request), std::move(on_reply), std::move(on_failure), show_wait);
  return true;
}

void serverRequest::get(const std::string& url, ReplyHandler on_reply, FailureHandler on_failure, bool show_wait) {
  platform::net::HttpRequest request;
  request.url = url;
  post(std::move(request), std::move(on_reply), std::move(on_failure), show_wait);
}

void serverRequest::showAlert(const std::string& message, const std::string& title) {
  ui::AlertView::make(title, message, nullptr, "确定")->show();
}

void serverRequest::showNoConnectionAlert() { showAlert(kNoConnection); }
