/*
 * Checks URL splitting, percent-decoding and percent-encoding. Parsing returns the parts
 * undecoded, and both parsing and decoding return an empty optional on bad input rather than a
 * partial result.
 */
#include "platform/foundation/url.h"

#include <gtest/gtest.h>

namespace {

using platform::parse_url;
using platform::percent_decoded_utf8;

TEST(Url, PartsAsWritten) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
    const char* query;
  };
  // Scheme and host keep their letter case and IPv6 brackets stay, while user info, port and
  // fragment are left out. Only the first question mark starts the query, so "x?y" keeps its
  // second.
  const Case cases[] = {
      {"AlipaySdkKavoro://safepay/?%7B%22status%22%7D", "AlipaySdkKavoro", "safepay", "/", "%7B%22status%22%7D"},
      {"AlipaySdkKavoro://SafePay?a=1#frag", "AlipaySdkKavoro", "SafePay", "", "a=1"},
      {"x-app://user:pw@safepay:8080/p/q?x?y", "x-app", "safepay", "/p/q", "x?y"},
      {"http://[::1]:80/", "http", "[::1]", "/", ""},
      {"mailto:a@b", "mailto", "", "a@b", ""},
      {"scheme:", "scheme", "", "", ""},
      {"a1+-.://h", "a1+-.", "h", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_url(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
  }
  // Refused for want of a colon, for an empty scheme, or for a scheme that starts with a digit or
  // holds a space or a question mark.
  for (const char* not_url : {"", "safepay", "://safepay", "1app://safepay", "a pp://safepay", "?:x"})
    EXPECT_FALSE(parse_url(not_url)) << not_url;
}

TEST(Url, PercentDecodingToUtf8) {
  // A plus sign stays a plus, not a space, and hex digits may be of either case.
  EXPECT_EQ(percent_decoded_utf8("%E4%BD%99%E9%A2%9D+%7b%7D"), "余额+{}");
  EXPECT_EQ(percent_decoded_utf8("plain"), "plain");
  EXPECT_EQ(percent_decoded_utf8(""), "");
  EXPECT_EQ(percent_decoded_utf8("%00"), std::string(1, '\0'));
  // Cut-off escapes and non-hex digits fail, and so do complete escapes whose bytes are not valid
  // UTF-8: a truncated character, 0xFF and an overlong slash.
  for (const char* bad : {"%", "%4", "%zz", "100%", "%E4%BD", "%FF", "%C0%AF"})
    EXPECT_FALSE(percent_decoded_utf8(bad)) << bad;
}

TEST(Url, EncodingComesBackWhole) {
  const std::string text = "{\"status\":9000,\"memo\":\"支付成功\",\"order\":\"a=\\\"1\\\"&b=2 +/?#%\"}";
  const std::string encoded = platform::percent_encoded(text);
  EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
            std::string::npos);
  EXPECT_EQ(percent_decoded_utf8(encoded), text);
}

}  // namespace
