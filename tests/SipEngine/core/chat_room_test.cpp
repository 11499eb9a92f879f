// Chat rooms of one core: what a received body becomes (plain text, wrapped text with its
// delivery report, delivery report, friend event), which room it reaches, and message states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <osipparser2/osip_parser.h>

#include "SipEngine/core/chat_room.h"
#include "SipEngine/sal/sal_message_cpim.h"
#include "tests/SipEngine/core/core_fixture.h"
#include "tests/SipEngine/core/log_capture.h"

namespace {

// Hands received bodies and message states directly to the core and checks which callbacks fire,
// with which room and value. The callbacks cannot capture the fixture, so they append to the
// static list behind events(). Each test then reads that list by index, in order of arrival. The
// last test needs no core: it wraps a text and reads it back with the osip parser.
struct ChatEvent {
  std::string kind;  // "text", "delivered", "notify", "state"
  ChatRoom* room;
  std::string value;
};

std::vector<ChatEvent>& events() {
  static std::vector<ChatEvent> all;
  return all;
}

class ChatRoomTest : public ::testing::Test {
 protected:
  ChatRoomTest() {
    // The list outlives each test, so events of the previous one must go first.
    events().clear();
    core.core->callbacks.text_received = [](CallCore*, ChatRoom* room, const SIPAddress*, const char* text) {
      events().push_back({"text", room, text});
    };
    core.core->callbacks.message_delivered = [](CallCore*, ChatRoom* room, const SIPAddress*, const char* id) {
      // A missing id is recorded as "(none)", which keeps it distinct from an empty one.
      events().push_back({"delivered", room, id ? id : "(none)"});
    };
    core.core->callbacks.friend_notify = [](CallCore*, ChatRoom* room, const SIPAddress*, int kind) {
      events().push_back({"notify", room, std::to_string(kind)});
    };
    core.core->callbacks.message_state_changed = [](CallCore*, ChatRoom* room, const SIPAddress*, const char* id,
                                                    MessageState state) {
      events().push_back({"state", room, std::string(id ? id : "") + " " + std::to_string(state)});
    };
  }
  int rooms() const { return static_cast<int>(bctbx_list_size(core.core->chat_rooms)); }

  CoreFixture core;
};

TEST_F(ChatRoomTest, PlainTextOpensOneRoomPerUserAndHost) {
  ASSERT_NE(nullptr, core.core);
  core_text_received(core.core, "\"Bob\" <sip:1002@127.0.0.1:5999>;tag=abc", "hello there");
  ASSERT_EQ(1u, events().size());
  EXPECT_EQ("hello there", events()[0].value);
  ChatRoom* room = events()[0].room;
  // The From's tag is not part of the room's peer.
  EXPECT_EQ(std::string::npos, std::string(chat_room_get_peer(room)).find("tag"));

  core_text_received(core.core, "<sip:1002@127.0.0.1>;tag=def", "again");
  ASSERT_EQ(2u, events().size());
  EXPECT_EQ(room, events()[1].room);
  // The same user name at another host is someone else.
  core_text_received(core.core, "<sip:1002@127.0.0.2>;tag=x", "not bob");
  ASSERT_EQ(3u, events().size());
  EXPECT_NE(room, events()[2].room);
  EXPECT_EQ(2, rooms());
}

TEST_F(ChatRoomTest, WrappedTextReachesTheReceiverAndIsConfirmedWithItsId) {
  ASSERT_NE(nullptr, core.core);
  char* wrapped = cpim_wrap_text("<sip:1002@127.0.0.1>", "<sip:1001@127.0.0.1>", "ABCDEFGHIJKLMNOP", "inner text");
  ASSERT_NE(nullptr, wrapped);
  // Has to exist before the text is received, as the log line is written during that call.
  LogCapture log;
  core_text_received(core.core, "<sip:1002@127.0.0.1:5999>;tag=1", wrapped);
  // The wrapped text comes from osip's allocator. It can go before the checks because the events
  // hold their own strings.
  osip_free(wrapped);
  ASSERT_EQ(1u, events().size());
  EXPECT_EQ("text", events()[0].kind);
  EXPECT_EQ("inner text", events()[0].value);
  EXPECT_TRUE(log.contains("Got CPIM Message, from <sip:1002@127.0.0.1> to <sip:1001@127.0.0.1>, id ABCDEFGHIJKLMNOP"));
  // The report went out from the room at once, marked as a report with the same id.
  SalOp* report = events()[0].room->op;
  ASSERT_NE(nullptr, report);
  EXPECT_TRUE(report->delivery_report);
  EXPECT_STREQ("ABCDEFGHIJKLMNOP", report->message_id);
}

TEST_F(ChatRoomTest, DeliveryReportAndFriendEvents) {
  ASSERT_NE(nullptr, core.core);
  char* report = cpim_delivery_report("<sip:1002@127.0.0.1>", "<sip:1001@127.0.0.1>", "ID0123456789abcd");
  ASSERT_NE(nullptr, report);
  EXPECT_NE(nullptr, std::strstr(report, "Content-Disposition: confirm"));
  EXPECT_NE(nullptr, std::strstr(report, "<message-id>ID0123456789abcd</message-id>"));
  core_text_received(core.core, "<sip:1002@127.0.0.1>", report);
  osip_free(report);
  // Each header value with the number friend_notify must report. An unknown value is not dropped
  // but reported as 1.
  const struct {
    const char* header;
    const char* kind;
  } kinds[] = {{"Content-Notify: friend_leave\r\n", "2"},
               {"Content-Notify: new_friend_join\r\n", "0"},
               {"Content-Notify: something_else\r\n", "1"}};
  for (const auto& each : kinds) {
    // The header brings its own line end, and the extra one is the blank line that closes the
    // headers. The body is empty, which a friend event allows and a wrapped text does not.
    const std::string body =
        std::string("From: <sip:1002@127.0.0.1>\r\nTo: <sip:1001@127.0.0.1>\r\n") + each.header + "\r\n";
    core_text_received(core.core, "<sip:1002@127.0.0.1>", body.c_str());
  }
  ASSERT_EQ(4u, events().size());
  EXPECT_EQ("delivered", events()[0].kind);
  EXPECT_EQ("ID0123456789abcd", events()[0].value);
  // Event 0 is the delivery report, so the notification for kinds[i] sits at i + 1.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ("notify", events()[i + 1].kind);
    EXPECT_EQ(kinds[i].kind, events()[i + 1].value);
  }
}

TEST_F(ChatRoomTest, WrappedTextsThatDoNotParseAreDropped) {
  ASSERT_NE(nullptr, core.core);
  // The first body merely mentions a header name in a sentence, yet it must not come through as
  // plain text either.
  const char* bodies[] = {
      "I said Receipt-Request to you",                                  // not a fragment
      "To: <sip:1001@127.0.0.1>\r\nReceipt-Request: x\r\n\r\nhi",       // no From
      "From: <sip:1002@127.0.0.1>\r\nTo: <sip:1001@127.0.0.1>\r\nReceipt-Request: x\r\n\r\n",  // no body
  };
  for (const char* body : bodies) core_text_received(core.core, "<sip:1002@127.0.0.1>", body);
  EXPECT_TRUE(events().empty());
  // Only the room of the sender was made; nothing was confirmed.
  ASSERT_EQ(1, rooms());
  // The room's op would be set if a report had been sent. The single room asserted above makes
  // reading the list head valid.
  EXPECT_EQ(nullptr, static_cast<ChatRoom*>(core.core->chat_rooms->data)->op);
}

TEST_F(ChatRoomTest, MessageStateReachesThePeersRoom) {
  ASSERT_NE(nullptr, core.core);
  // Made beforehand from a bare URI; the state arrives with angle brackets and a tag and must
  // still find this room instead of opening a second.
  ChatRoom* room = chat_room_new(core.core, "sip:1002@127.0.0.1");
  ASSERT_NE(nullptr, room);
  core_message_state(core.core, "<sip:1002@127.0.0.1>;tag=9", "theid", MessageAccepted);
  ASSERT_EQ(1u, events().size());
  EXPECT_EQ(room, events()[0].room);
  // The recorded value is the id, a space and the state number, so MessageAccepted counts as 1.
  EXPECT_EQ("theid 1", events()[0].value);
  EXPECT_EQ(1, rooms());
}

TEST(CpimFragment, PrintsHeadersTheParserReadsBack) {
  // One more than the id's length, for the terminating zero.
  char id[kMessageIdLength + 1];
  ASSERT_TRUE(cpim_new_message_id(id));
  EXPECT_EQ(kMessageIdLength, std::strlen(id));
  // The quoted display name and the line break inside the text are there to show that both survive
  // printing and parsing.
  char* text = cpim_wrap_text("\"A\" <sip:a@h>", "<sip:b@h>", id, "line one\r\nline two");
  ASSERT_NE(nullptr, text);
  osip_message_t* parsed = nullptr;
  osip_message_init(&parsed);
  // The fragment has headers and a body but no request or status line, so it needs the sipfrag
  // parser and not the one for whole messages.
  ASSERT_EQ(0, osip_message_parse_sipfrag(parsed, text, std::strlen(text))) << text;
  osip_header_t* header = nullptr;
  osip_message_header_get_byname(parsed, "Message-ID", 0, &header);
  ASSERT_NE(nullptr, header);
  EXPECT_STREQ(id, header->hvalue);
  osip_message_header_get_byname(parsed, "Receipt-Request", 0, &header);
  ASSERT_NE(nullptr, header);
  EXPECT_STREQ("positive-delivery, negative-delivery", header->hvalue);
  osip_body_t* body = nullptr;
  osip_message_get_body(parsed, 0, &body);
  ASSERT_NE(nullptr, body);
  EXPECT_STREQ("line one\r\nline two", body->body);
  // header and body point into parsed, so they may not be used after this. The printed text is a
  // separate allocation and is freed on its own.
  osip_message_free(parsed);
  osip_free(text);
}

}  // namespace
