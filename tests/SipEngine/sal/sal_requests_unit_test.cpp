// Requests the pump handles itself inside a dialog, on events built by hand (their answers go to
// no transaction, so nothing is sent).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

// Feeds hand-built eXosip events to sal_process_in_dialog_request and compares the outcome with a
// list of strings. The callbacks and the log handler append to the same heard vector, so one
// comparison shows which callbacks ran, in what order, and that no unexpected warning was logged.
// The fixture puts an op with cid 1 into the context's calls, and the events carry the same cid.
// Both heard and the log settings outlive a test, so each test clears the first and puts the
// second back.
std::vector<std::string> heard;

void on_dtmf(SalOp*, char dtmf) { heard.push_back(std::string("dtmf ") + dtmf); }
void on_picture(SalOp*) { heard.emplace_back("picture"); }
void on_notify(SalOp* op, const char*, const char* event) {
  heard.push_back(std::string("notify ") + event + (op ? " with op" : " without op"));
}
// Keeps warnings only, so lines logged at other levels can't disturb the expected lists. Text
// beyond 511 characters is cut.
void collect(int level, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (level == EngineLogWarning) heard.push_back(std::string("warning ") + text);
}

// extra must be whole header lines, each with its own CRLF, and a null type leaves Content-Type
// out. Content-Length is counted from body: "Signal=5\r\nDuration=160\r\n" gives 24.
std::string request_text(const char* method, const char* type, const char* extra, const char* body) {
  std::string text = std::string(method) + " sip:1001@127.0.0.1 SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bK7\r\n"
                     "From: <sip:1002@127.0.0.1>;tag=a\r\nTo: <sip:1001@127.0.0.1>;tag=b\r\n"
                     "Call-ID: dialog@127.0.0.1\r\nCSeq: 2 " + method + "\r\n" + extra;
  if (type) text += std::string("Content-Type: ") + type + "\r\n";
  return text + "Content-Length: " + std::to_string(std::strlen(body)) + "\r\n\r\n" + body;
}

// The event comes from calloc because the caller hands it to eXosip_event_free, which releases the
// request too. Zeroing leaves the unset ids at 0 and the unset pointers null.
eXosip_event_t* in_dialog_event(const std::string& text) {
  auto* event = static_cast<eXosip_event_t*>(std::calloc(1, sizeof(eXosip_event_t)));
  event->type = EXOSIP_CALL_MESSAGE_NEW;
  event->cid = 1;
  osip_message_init(&event->request);
  EXPECT_EQ(osip_message_parse(event->request, text.c_str(), text.size()), 0);
  return event;
}

// An empty expected list is a real check: no callback ran and no warning was logged.
struct InDialogCase {
  const char* method;
  const char* type;
  const char* extra;
  const char* body;
  bool picture_hook;
  std::vector<std::string> expected;
};

class SalInDialog : public ::testing::TestWithParam<InDialogCase> {
 protected:
  void SetUp() override {
    heard.clear();
    engine_log_set_handler(collect);
    engine_log_set_level_mask(31);
    context_ = sal_context_new();
    ASSERT_NE(context_, nullptr);
    SalCallbacks callbacks{};
    callbacks.info_dtmf_received = on_dtmf;
    callbacks.notify_received = on_notify;
    if (GetParam().picture_hook) callbacks.picture_update_requested = on_picture;
    sal_context_set_callbacks(context_, &callbacks);
    op_ = sal_op_create(context_);
    op_->cid = 1;
    // Appending to an empty list returns a new head, so the result must be stored back.
    context_->calls = bctbx_list_append(context_->calls, op_);
  }
  void TearDown() override {
    // The op goes first, while the context it was created from still exists.
    sal_op_dispose(op_);
    sal_context_destroy(context_);
    engine_log_set_handler(nullptr);
    engine_log_set_level_mask(24);
  }
  SalContext* context_ = nullptr;
  SalOp* op_ = nullptr;
};

TEST_P(SalInDialog, Handled) {
  const InDialogCase& c = GetParam();
  eXosip_event_t* event = in_dialog_event(request_text(c.method, c.type, c.extra, c.body));
  sal_process_in_dialog_request(context_, event);
  eXosip_event_free(event);
  EXPECT_EQ(heard, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SalInDialog,
    ::testing::Values(
        InDialogCase{"INFO", "application/dtmf-relay", "", "Signal=5\r\nDuration=160\r\n", false, {"dtmf 5"}},
        InDialogCase{"INFO", "application/dtmf-relay", "", "signal = #\r\n", false, {"dtmf #"}},
        InDialogCase{"INFO", "application/dtmf-relay", "", "Duration=160\r\n", false,
                     {"warning Could not extract the dtmf name from the SIP INFO."}},
        InDialogCase{"INFO", "application/media_control+xml", "", "<picture_fast_update/>", true, {"picture"}},
        InDialogCase{"INFO", "application/media_control+xml", "", "<picture_fast_update/>", false, {}},
        InDialogCase{"INFO", "text/plain", "", "hello", false, {}},
        InDialogCase{"NOTIFY", "message/sipfrag", "Event: refer\r\n", "SIP/2.0 100 Trying", false,
                     {"notify refer with op"}},
        InDialogCase{"NOTIFY", nullptr, "", "", false, {}}));

TEST(SalInDialogRequests, EventWithoutRequestIsOnlyLogged) {
  heard.clear();
  engine_log_set_handler(collect);
  engine_log_set_level_mask(31);
  SalContext* context = sal_context_new();
  // Lives on the stack with a null request, so it must not go to eXosip_event_free.
  eXosip_event_t event{};
  event.type = EXOSIP_CALL_MESSAGE_NEW;
  sal_process_in_dialog_request(context, &event);
  EXPECT_EQ(heard, std::vector<std::string>{"warning call_message_new: No request ?"});
  sal_context_destroy(context);
  engine_log_set_handler(nullptr);
  engine_log_set_level_mask(24);
}

}  // namespace
