#pragma once
// One page of the account server's web site inside the app (the tariffs, the help): the creator
// sets the title (setNavTitle) and the page's path relative to the server's base address
// (setUrlStr) before the push; 0.3 s after the view loads the page is fetched from the base
// address of the current server mode. Loading, links and errors are the web view's.
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/web_view.h"

class webVC : public keyNav {
 public:
  void view_did_load() override;
  // Loads gBaseURL followed by urlStr, percent-escaped.
  void loadUI();

  void setUrlStr(std::string path) { urlStr = std::move(path); }

  std::string urlStr;  // such as "m/FAQ.jsp"
  std::shared_ptr<ui::WebView> web;
};
