// Finding an event's op and parking challenges, on events built by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"

namespace {

// Filled by the callback, which has no user pointer to carry a test object. SetUp empties it, so a
// case sees only its own requests.
std::vector<std::string> requests;

void on_auth_requested(SalOp*, const char* realm, const char* username) {
  requests.push_back(std::string(realm) + " " + username);
}

// The caller owns the message; in answer_event it passes to the event, which frees it. A parse
// failure is recorded by EXPECT and does not stop the test.
osip_message_t* parse(const std::string& text) {
  osip_message_t* message = nullptr;
  osip_message_init(&message);
  EXPECT_EQ(osip_message_parse(message, text.c_str(), text.size()), 0);
  return message;
}

// The header argument is either empty or a whole line with its own CRLF, because it is pasted
// straight before Content-Length. From carries user 1001 and To carries 1002, so an expected
// "1001" proves that the user name was taken from From.
std::string challenge_text(const char* call_id, const char* header) {
  return std::string("SIP/2.0 401 Unauthorized\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bK1\r\n"
                     "From: <sip:1001@127.0.0.1>;tag=1\r\n"
                     "To: <sip:1002@127.0.0.1>;tag=2\r\n"
                     "Call-ID: ") +
         call_id + "\r\nCSeq: 1 MESSAGE\r\n" + header + "Content-Length: 0\r\n\r\n";
}

// Events are freed by the stack's own free, so they come from calloc.
eXosip_event_t* answer_event(const char* call_id, const char* header) {
  // The zeroed memory matters too: cid, rid and sid stay 0 and request stays null, so the op can
  // only be found through the answer's Call-ID.
  auto* event = static_cast<eXosip_event_t*>(std::calloc(1, sizeof(eXosip_event_t)));
  event->type = EXOSIP_MESSAGE_REQUESTFAILURE;
  event->response = parse(challenge_text(call_id, header));
  return event;
}

// Gives every case a fresh context with just auth_requested set. Since one context at a time can
// exist, TearDown has to destroy it before the next SetUp can succeed.
class SalEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    requests.clear();
    context_ = sal_context_new();
    ASSERT_NE(context_, nullptr);
    SalCallbacks callbacks{};
    callbacks.auth_requested = on_auth_requested;
    sal_context_set_callbacks(context_, &callbacks);
  }
  void TearDown() override { sal_context_destroy(context_); }

  // Makes an op that is known by Call-ID alone, as it gets no cid or rid. It must stand in
  // other_requests to be found, and the test has to dispose of it, which also takes it off that
  // list.
  SalOp* remembered_op(const char* call_id) {
    SalOp* op = sal_op_create(context_);
    osip_call_id_init(&op->call_id);
    osip_call_id_parse(op->call_id, call_id);
    context_->other_requests = bctbx_list_append(context_->other_requests, op);
    return op;
  }

  SalContext* context_ = nullptr;
};

TEST_F(SalEvents, OpFoundByIdentifiersThenByCallId) {
  SalOp* call = sal_op_create(context_);
  call->cid = 5;
  context_->calls = bctbx_list_append(context_->calls, call);
  SalOp* registration = sal_op_create(context_);
  registration->rid = 3;
  context_->registrations = bctbx_list_append(context_->registrations, registration);
  SalOp* message = remembered_op("abc@127.0.0.1");

  // All identifiers start at 0, meaning "not set". The steps below set one at a time and clear it
  // before the next, so each result comes from a single identifier.
  eXosip_event_t event{};
  event.cid = 5;
  EXPECT_EQ(sal_op_find_for_event(context_, &event), call);
  event.cid = 6;
  // An identifier that matches no op gives null; the same holds for sid 9 below.
  EXPECT_EQ(sal_op_find_for_event(context_, &event), nullptr);
  event.cid = 0;
  event.rid = 3;
  EXPECT_EQ(sal_op_find_for_event(context_, &event), registration);
  event.rid = 0;
  event.sid = 9;
  EXPECT_EQ(sal_op_find_for_event(context_, &event), nullptr);
  event.sid = 0;
  EXPECT_EQ(sal_op_find_for_event(context_, &event), nullptr);  // no answer
  eXosip_event_t* answer = answer_event("abc@127.0.0.1", "");
  EXPECT_EQ(sal_op_find_for_event(context_, answer), message);
  eXosip_event_free(answer);
  answer = answer_event("other@127.0.0.1", "");
  EXPECT_EQ(sal_op_find_for_event(context_, answer), nullptr);
  eXosip_event_free(answer);

  // Each op sits in a different list, and disposing of it must unlink it there, or the context
  // would keep a dangling pointer.
  for (SalOp* op : {call, registration, message}) sal_op_dispose(op);
  EXPECT_EQ(context_->calls, nullptr);
  EXPECT_EQ(context_->registrations, nullptr);
  EXPECT_EQ(context_->other_requests, nullptr);
}

// Ownership of a parked event passes to the op. Parking the second one releases the first, so
// first must not be touched after that call, and neither event is freed by the test.
TEST_F(SalEvents, SecondChallengeReplacesTheFirstAndTheOpWaitsOnce) {
  SalOp* op = remembered_op("abc@127.0.0.1");
  const char* www = "WWW-Authenticate: Digest realm=\"spine.test\", nonce=\"1\"\r\n";
  eXosip_event_t* first = answer_event("abc@127.0.0.1", www);
  eXosip_event_t* second = answer_event("abc@127.0.0.1", www);
  sal_process_authentication(context_, first);
  sal_process_authentication(context_, second);  // frees the first
  // The callback runs for both challenges, even though the op is listed as waiting only once.
  EXPECT_EQ(requests, (std::vector<std::string>{"spine.test 1001", "spine.test 1001"}));
  EXPECT_EQ(op->pending_auth, second);
  EXPECT_EQ(bctbx_list_size(context_->pending_auths), 1u);
  sal_op_dispose(op);  // frees the parked event
  EXPECT_EQ(context_->pending_auths, nullptr);
}

TEST_F(SalEvents, StackResetDropsParkedChallenges) {
  SalOp* op = remembered_op("abc@127.0.0.1");
  sal_process_authentication(
      context_, answer_event("abc@127.0.0.1", "WWW-Authenticate: Digest realm=\"spine.test\", nonce=\"1\"\r\n"));
  ASSERT_NE(op->pending_auth, nullptr);
  // Set by hand because the fixture never calls sal_context_listen, so that the context looks like
  // a listening one when it is reset.
  context_->listening = true;
  sal_context_reset_stack(context_);
  EXPECT_EQ(op->pending_auth, nullptr);
  EXPECT_EQ(context_->pending_auths, nullptr);
  SalCredentials credentials;
  // The op itself survives the reset, but with no challenge parked there is nothing to retry,
  // hence -1. It must still be disposed of.
  EXPECT_EQ(sal_op_authenticate(op, &credentials), -1);
  sal_op_dispose(op);
}

// The realm is read from Proxy-Authenticate just as from WWW-Authenticate, and the user still
// comes from From.
TEST_F(SalEvents, ProxyChallengeGivesItsRealm) {
  SalOp* op = remembered_op("abc@127.0.0.1");
  eXosip_event_t* event =
      answer_event("abc@127.0.0.1", "Proxy-Authenticate: Digest realm=\"proxy.test\", nonce=\"1\"\r\n");
  sal_process_authentication(context_, event);
  EXPECT_EQ(requests, std::vector<std::string>{"proxy.test 1001"});
  sal_op_dispose(op);
}

// Two ways to fail: the first answer matches the op but has no challenge header, the second has a
// realm but a Call-ID that no op remembers.
TEST_F(SalEvents, ChallengeWithoutRealmOrOpIsNotParked) {
  SalOp* op = remembered_op("abc@127.0.0.1");
  eXosip_event_t* bare = answer_event("abc@127.0.0.1", "");
  sal_process_authentication(context_, bare);
  eXosip_event_t* stray = answer_event("nobody@127.0.0.1", "WWW-Authenticate: Digest realm=\"r\"\r\n");
  sal_process_authentication(context_, stray);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(op->pending_auth, nullptr);
  EXPECT_EQ(context_->pending_auths, nullptr);
  // An event that was not parked stays with the caller, so it is freed here; freeing a parked one
  // would release it twice.
  eXosip_event_free(bare);
  eXosip_event_free(stray);
  sal_op_dispose(op);
}

// SetUp passed a table with only auth_requested set, so the non-null entries seen here were filled
// in by sal_context_set_callbacks. The four left null have to be tested before they are called.
TEST_F(SalEvents, EmptyEntriesAreFilledExceptTheOptionalOnes) {
  const SalCallbacks& table = context_->callbacks;
  EXPECT_NE(table.call_received, nullptr);
  EXPECT_NE(table.wakeup_received, nullptr);
  EXPECT_EQ(table.ack_received, nullptr);
  EXPECT_EQ(table.picture_update_requested, nullptr);
  EXPECT_EQ(table.transfer_requested, nullptr);
  EXPECT_EQ(table.subscription_closed, nullptr);
}

// The count goes 1 on creation, 2 once the op holds it, still 2 when the same pointer is set
// again, and 1 after dispose. The last reference is the test's own and is dropped at the end.
TEST_F(SalEvents, OpHoldsOneReferenceOnItsLocalMedia) {
  MediaDescription* media = media_description_new();
  SalOp* op = sal_op_create(context_);
  sal_op_set_local_media(op, media);
  EXPECT_EQ(media->refcount, 2);
  sal_op_set_local_media(op, media);
  EXPECT_EQ(media->refcount, 2);
  EXPECT_EQ(sal_op_get_final_media(op), nullptr);  // nothing from the peer yet
  sal_op_dispose(op);
  EXPECT_EQ(media->refcount, 1);
  media_description_unref(media);
}

// The fixture's context is alive here, so a second request gets null rather than a shared one.
TEST_F(SalEvents, OnlyOneContextHoldsTheStack) { EXPECT_EQ(sal_context_new(), nullptr); }

}  // namespace
