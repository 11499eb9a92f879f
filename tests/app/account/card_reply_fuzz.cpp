// A recharge card's reply text is outside input: any bytes are read without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/account/cardRechargeReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string replystr(reinterpret_cast<const char*>(data), size);
  if (auto balance = cardRechargeReply::balanceText(replystr)) cardRechargeReply::isPositive(*balance);
  return 0;
}
