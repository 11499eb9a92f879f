#pragma once
// The balance query of the "更多" tabs: the action "query" with the account's number and password,
// to the balance endpoint of the tab's server mode, behind the wait box. A balance that came
// becomes the account's balance and the saved record's "yue"; every reply shows its "replystr"
// under " 帐户余额", and no reply shows "未连接到服务器！". Main thread only.
#include <string>

#include "app/configAPI.h"

namespace balanceQuery {

// `endpoint`: the configAPI address to ask, such as &configAPI::api_BalanceQuery.
void send(std::string configAPI::*endpoint);

}  // namespace balanceQuery
