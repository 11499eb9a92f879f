#include "app/account/FinancialList.h"

#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/serverRequest.h"
#include "platform/foundation/run_loop.h"

void FinancialList::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("试用标题");
  if (leftButton) leftButton->tag = 1;
  // 149: the status bar, navigation bar, tab bar and the 36 points above the table.
  tableView = ui::make<ui::TableView>(ui::Rect{10, 36, 300, ui::main_screen_bounds().height - 149});
  tableView->separators = false;
  tableView->data_source = this;
  tableView->delegate = this;
  view().add_subview(tableView);
  auto self = std::static_pointer_cast<FinancialList>(shared_from_this());
  platform::RunLoop::main().perform_after(0.3, [self] { self->loadUI(); });
}

void FinancialList::loadUI() {
  configAPI api;
  const std::string text =
      api.requestSenderWithURL(api.api_GetCallList, {"action", "zhanghao", "qishi", "jiezhi", "mima"},
                               {"getcalllistt", gUserName, date1, date2, gPassword}, 1);
  serverRequest::send(
      text, [](const ServerReply& reply) { serverRequest::showAlert(reply.replystr()); },
      serverRequest::showNoConnectionAlert);
}
