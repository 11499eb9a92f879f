#include "app/account/balanceQuery.h"

#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "app/serverRequest.h"

namespace balanceQuery {
namespace {

void replied(const ServerReply& reply) {
  if (reply.ok()) {
    gYue = reply.replystr();
    SavedAccountRecord::setValue("yue", gYue);
  }
  serverRequest::showAlert(reply.replystr(), " 帐户余额");
}

}  // namespace

void send(std::string configAPI::*endpoint) {
  const configAPI api;
  const std::string text =
      api.requestSenderWithURL(api.*endpoint, {"action", "zhanghao", "mima"}, {"query", gUserName, gPassword}, 1);
  serverRequest::send(text, replied, serverRequest::showNoConnectionAlert);
}

}  // namespace balanceQuery
