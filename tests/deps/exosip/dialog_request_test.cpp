// Requests within a dialog follow RFC 3261 12.2.1.1, and the dialog-request hook sees each one.
#include <gtest/gtest.h>

#include "exosip_internal.h"
#include "stack_fixture.h"

namespace exosip_test {
namespace {

// The hook is a free function and can pass what it saw to the test only through a variable outside
// it. The test clears it first, so a value left by an earlier case can't pass.
std::string hooked_call_id;

// Keeps only the part before the @: for abc123@host that is abc123, and the test checks the host
// separately.
void remember_call_id(osip_message_t* request) {
  hooked_call_id = request->call_id ? request->call_id->number : "";
}

// The library allocates the text, so it is copied and then released with osip_free. If no text was
// made, the result is empty.
std::string text_of(const osip_uri_t* uri) {
  char* text = nullptr;
  osip_uri_to_str(uri, &text);
  std::string result = text ? text : "";
  osip_free(text);
  return result;
}

// Takes the URL of each Route in header order, which is why the expected routes have no angle
// brackets.
std::vector<std::string> routes_of(const osip_message_t* msg) {
  std::vector<std::string> routes;
  for (int pos = 0; pos < osip_list_size(&msg->routes); ++pos) {
    routes.push_back(text_of(static_cast<osip_route_t*>(osip_list_get(&msg->routes, pos))->url));
  }
  return routes;
}

struct DialogCase {
  const char* name;
  // Pasted straight into the header block, so each line must end in CRLF; empty means no route
  // set.
  const char* record_routes;  // header lines of the 200, in its order
  const char* method;
  const char* expect_uri;
  std::vector<std::string> expect_routes;
  int expect_cseq;
};

// Needs no peer: the dialog is made from a parsed 200, as if our INVITE had just been answered.
class DialogRequestTest : public StackTest, public ::testing::WithParamInterface<DialogCase> {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    // The Contact differs from the To address on purpose, so the expected request URI shows that
    // the Contact is the target. The CSeq of 5 is the base for the expected numbers: 6 for a new
    // request, 5 for ACK.
    const std::string answer = std::string("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKx\r\n") +
                               GetParam().record_routes +
                               "From: <sip:alice@127.0.0.1>;tag=ours\r\nTo: <sip:bob@127.0.0.1>;tag=theirs\r\n"
                               "Call-ID: abc123@host\r\nCSeq: 5 INVITE\r\nContact: <sip:bob@192.0.2.20:5070>\r\n"
                               "Content-Length: 0\r\n\r\n";
    osip_message_init(&answer_);
    ASSERT_EQ(0, osip_message_parse(answer_, answer.data(), answer.size()));
    ASSERT_EQ(0, osip_dialog_init_as_uac(&dialog_, answer_));
    eXosip_set_dialog_request_hook(remember_call_id);
  }
  void TearDown() override {
    eXosip_set_dialog_request_hook(nullptr);
    osip_dialog_free(dialog_);
    osip_message_free(answer_);
    StackTest::TearDown();
  }

  osip_message_t* answer_ = nullptr;
  osip_dialog_t* dialog_ = nullptr;
};

TEST_P(DialogRequestTest, FollowsTheDialog) {
  hooked_call_id.clear();
  osip_message_t* request = nullptr;
  ASSERT_EQ(0, locked([&] { return exosip::_eXosip_build_request_within_dialog(&request, GetParam().method, dialog_); }));
  EXPECT_EQ("abc123", hooked_call_id);
  EXPECT_EQ(GetParam().expect_uri, text_of(request->req_uri));
  EXPECT_EQ(GetParam().expect_routes, routes_of(request));
  EXPECT_EQ(GetParam().expect_cseq, osip_atoi(request->cseq->number));
  EXPECT_STREQ(GetParam().method, request->cseq->method);
  // We are the caller in this dialog, so the peer's tag belongs in To and ours in From.
  EXPECT_STREQ("theirs", exosip::header_tag(request->to)->gvalue);
  EXPECT_STREQ("ours", exosip::header_tag(request->from)->gvalue);
  EXPECT_STREQ("host", request->call_id->host);
  osip_via_t* via = nullptr;
  ASSERT_EQ(0, osip_message_get_via(request, 0, &via));
  EXPECT_STREQ("127.0.0.1", via->host);
  osip_message_free(request);
}

// In StrictFirstRoute the recorded p2, p1 are reversed to p1, p2. As p1 has no lr, it becomes the
// request URI, and the peer's Contact moves to the end of the routes, giving p2, bob.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogRequestTest,
    ::testing::Values(
        DialogCase{"NoRouteSet", "", "BYE", "sip:bob@192.0.2.20:5070", {}, 6},
        // the caller's route set is the Record-Route in reverse
        DialogCase{"LooseRoutes", "Record-Route: <sip:p2.example.com;lr>\r\nRecord-Route: <sip:p1.example.com;lr>\r\n",
                   "INFO", "sip:bob@192.0.2.20:5070", {"sip:p1.example.com;lr", "sip:p2.example.com;lr"}, 6},
        DialogCase{"StrictFirstRoute", "Record-Route: <sip:p2.example.com;lr>\r\nRecord-Route: <sip:p1.example.com>\r\n",
                   "BYE", "sip:p1.example.com", {"sip:p2.example.com;lr", "sip:bob@192.0.2.20:5070"}, 6},
        DialogCase{"AckKeepsTheInviteCSeq", "", "ACK", "sip:bob@192.0.2.20:5070", {}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exosip_test
