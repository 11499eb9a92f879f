#pragma once
// The modal wait indicator around every server request: a clear cover over the whole window
// catches all touches at once; a small box with a spinner and the text appears only when the
// wait outlasts the delay. Every show is paired with one dismiss. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/view.h"

class tipsMsg {
 public:
  static tipsMsg& sharedManager();
  static void show(const std::string& text, bool networkIndicator, double delay);
  static void dismiss();

  void showMy(const std::string& text, bool networkIndicator, double delay);
  void sleepShow(const std::string& text);
  void dismissMy();

  bool closeYes = true;
  std::shared_ptr<ui::Label> tipsLabel;
  std::shared_ptr<ui::View> zhezhao;
  std::shared_ptr<ui::View> zhong;

 private:
  tipsMsg() = default;
  platform::RunLoop::TimerId pending_box_ = 0;
};
