/*
 * Fetches a page over HTTP and stores its text and status, then tells the delegate. Each request
 * carries the number of its load, and an answer is used only while that number is current.
 */
#include "platform/uikit/web_view.h"

#include "platform/net/http_client.h"

namespace ui {

void WebView::load_request(const std::string& url) {
  url_ = url;
  loading_ = true;
  // A later load, or the view going away, makes the answer of this one stale.
  const int generation = ++*generation_;
  std::weak_ptr<int> alive = generation_;
  // Held weakly, so a pending request doesn't keep the view alive.
  std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(weak_from_this().lock());
  platform::net::HttpRequest request;
  request.url = url;
  request.timeout_s = 30;
  platform::net::HttpClient::shared().send(
      std::move(request),
      [weak, generation](const platform::net::HttpResponse& response) {
        auto view = weak.lock();
        // After two quick loads numbered 1 and 2, the answer to the first finds 2 here and is
        // dropped.
        if (!view || *view->generation_ != generation) return;
        view->loading_ = false;
        view->status_ = response.status;
        view->page_ = response.text();
        if (view->delegate) view->delegate->web_view_did_finish_load(*view);
      },
      [weak, generation](const platform::net::HttpError& error) {
        auto view = weak.lock();
        if (!view || *view->generation_ != generation) return;
        view->loading_ = false;
        if (view->delegate) view->delegate->web_view_did_fail_load(*view, error.message);
      });
}

}  // namespace ui
