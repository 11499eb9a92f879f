#pragma once
// A web view given an address: it fetches the page and keeps its text for whoever reads the
// screen; scripts are not run.
#include <memory>
#include <string>

#include "platform/uikit/view.h"

namespace ui {

class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual void web_view_did_finish_load(WebView&) {}
  virtual void web_view_did_fail_load(WebView&, const std::string& /*error*/) {}
};

class WebView : public View {
 public:
  using View::View;
  std::string kind() const override { return "WebView"; }
  bool scales_pages_to_fit = false;
  WebViewDelegate* delegate = nullptr;  // not owned

  void load_request(const std::string& url);
  const std::string& request_url() const { return url_; }
  bool loading() const { return loading_; }
  const std::string& page_text() const { return page_; }
  long status() const { return status_; }

 private:
  std::string url_;
  std::string page_;
  long status_ = 0;
  bool loading_ = false;
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace ui
