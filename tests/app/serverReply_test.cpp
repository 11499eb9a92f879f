/*
 * Checks how a reply text is turned into a verdict and a message, and that a text without an
 * address is refused, all without a server.
 */
#include <gtest/gtest.h>

#include "app/serverRequest.h"

namespace {

TEST(ServerReply, OkPrefixRuleAndTextForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* replystr;
  };
  // Only the first two bytes of a string "result" count, case-sensitive and without trimming.
  // Numbers keep their text form, and anything but a JSON object gives an empty message.
  const Case cases[] = {
      {R"({"result":"ok","replystr":"￥12.30"})", true, "￥12.30"},
      {R"({"result":"ok1","replystr":50})", true, "50"},
      {R"({"result":"okay","replystr":0.2})", true, "0.2"},
      {R"({"result":"OK","replystr":"x"})", false, "x"},
      {R"({"result":" ok","replystr":"x"})", false, "x"},
      {R"({"result":"fail","replystr":"RateNotExist"})", false, "RateNotExist"},
      {R"({"replystr":"no result"})", false, "no result"},
      {R"({"result":1})", false, ""},
      {R"(["ok"])", false, ""},
      {"<html>系统维护中</html>", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    ServerReply reply = ServerReply::from_text(200, c.text);
    EXPECT_EQ(reply.ok(), c.ok) << c.text;
    EXPECT_EQ(reply.replystr(), c.replystr) << c.text;
  }
  EXPECT_EQ(ServerReply::from_text(200, R"({"tongzhiIfShow":1})").member_text("tongzhiIfShow"), "1");
}

TEST(ServerRequest, TextWithoutEndpointIsNotSent) {
  // send returns false at once, so the null handlers are never needed.
  EXPECT_FALSE(serverRequest::send("num ERROR", nullptr, nullptr));
}

}  // namespace
