// The dial screen's call-mode decision: the area code, then a call-back request to the account
// server, a direct call on the in-call screen, the smart choice by network, or the ask sheet.
#include "app/account_values.h"
#include "app/callPhoneVC.h"
#include "app/configAPI.h"
#include "app/page1VC.h"
#include "app/serverRequest.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/window.h"

namespace {

constexpr size_t kShortestCallBack = 4;

enum CallMode { kCallBack = 0, kDirect = 1, kSmart = 2 };

}  // namespace

// A number that begins with "0" or "1" has its area code or is a mobile number; one that begins
// with "+" or "(" is written with its own country or area code.
std::string page1VC::withAreaCode(const std::string& number) const {
  if (gQuhao.empty()) return number;
  if (!number.empty() && std::string("01+(").find(number[0]) != std::string::npos) return number;
  return gQuhao + number;
}

void page1VC::allCall(const std::string& number, const std::string& name) {
  const std::string tel = withAreaCode(number);
  switch (gDefCall) {
    case kCallBack: callBack(tel, name); break;
    case kDirect: directCall(tel, name); break;
    case kSmart: smartCall(tel, name); break;
    default: askCallMode(tel, name); break;
  }
  tableView2->hidden = true;
  tableView->hidden = false;
}

void page1VC::callBack(const std::string& number, const std::string& name) {
  huibo(number);
  saveCall(true, number, name);
}

void page1VC::directCall(const std::string& number, const std::string& name) {
  // The entry written below is this call's: the call's duration goes into it.
  callPhoneVC::openOver(*this, number, name, true);
  saveCall(false, number, name);
}

void page1VC::smartCall(const std::string& number, const std::string& name) {
  switch (configAPI::showState()) {
    case 2: callBack(number, name); break;
    case 1: directCall(number, name); break;
    case 0: serverRequest::showAlert("网络信号太弱，请稍后重试！", "智能呼叫不成功"); break;
    default: break;
  }
}

// The number and the name travel with the sheet; the choice uses them as they were when it
// opened.
void page1VC::askCallMode(const std::string& number, const std::string& name) {
  auto sheet = std::make_shared<ui::ActionSheet>("呼叫方式选择", this);
  const bool test_server = gServerMode == 1;
  sheet->add_button(test_server ? "朗岳 呼叫" : "回拨");
  sheet->add_button(test_server ? "Wi_Fi 呼叫" : "直拨");
  sheet->add_button("关闭");
  sheet->style = ui::ActionSheet::Style::BlackTranslucent;
  sheet->cancel_button_index = 2;
  sheet->accessibility_hint = number;
  sheet->accessibility_label = name;
  sheet->show_in_view(ui::key_window());
}

void page1VC::sheet_clicked_button(ui::ActionSheet& sheet, int index) {
  if (index == kCallBack)
    callBack(sheet.accessibility_hint, sheet.accessibility_label);
  else if (index == kDirect)
    directCall(sheet.accessibility_hint, sheet.accessibility_label);
}

void page1VC::huibo(const std::string& number) {
  if (ui::utf16_length(number) < kShortestCallBack) {
    serverRequest::showAlert("号码太短，请正确输入！");
    return;
  }
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletCallBack : api.api_ClientCall;
  const std::string text = api.requestSenderWithURL(endpoint, {"action", "zhanghao", "mima", "duifang", "touchuan"},
                                                    {"call", gUserName, gPassword, number, gTouchuan}, 1);
  auto screen = self();
  serverRequest::send(
      text, [screen](const ServerReply& reply) { screen->callBackReplied(reply); }, serverRequest::showNoConnectionAlert);
}

void page1VC::callBackReplied(const ServerReply& reply) {
  if (reply.ok() && gServerMode == 1) {
    showForAWhile("回拨已提交", "朗岳国际，质量第一，顾客至上，服务无处不在！");
  } else if (!reply.ok() && reply.replystr() == "RateNotExist") {
    serverRequest::showAlert("没有检测到费率，请检查余额！", "套餐失效了");
  } else {
    showForAWhile("提示", reply.replystr());
  }
}

// An alert without a button, gone after 2 s.
void page1VC::showForAWhile(const std::string& title, const std::string& message) {
  auto alert = ui::AlertView::make(title, message, nullptr, "");
  alert->show();
  auto screen = self();
  platform::RunLoop::main().perform_after(2.0, [screen, alert] { screen->dimissAlert(alert); });
}

void page1VC::dimissAlert(const std::shared_ptr<ui::AlertView>& alert) {
  if (alert) alert->dismiss_with_clicked_button(alert->cancel_button_index(), true);
}
