// Text messages and publications of one core against sipp peers: the answers to a MESSAGE
// become message states, and a granted PUBLISH is refreshed with its entity tag.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "SipEngine/core/chat_room.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "tests/SipEngine/core/core_fixture.h"
#include "tests/SipEngine/core/messaging_test_support.h"

namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;
using testing_support::read_file;
using messaging_test::start_sipp;

// The MESSAGE answerer with its final answer filled in, written to the test's folder.
std::string answerer_scenario(const TempDir& dir, const std::string& status, const std::string& phrase) {
  std::string text = read_file(testing_support::testing_file("sipp/messaging/message_answer_uas.xml"));
  // The placeholder is 21 characters long (7 for the version, a space, 6, a space, 6), so 404
  // gives "SIP/2.0 404 Not Found". If the scenario lost the placeholder, find would return npos
  // and replace would throw.
  text.replace(text.find("SIP/2.0 STATUS PHRASE"), 21, "SIP/2.0 " + status + " " + phrase);
  const std::string path = dir.file("answerer.xml");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // sipp opens it.
  std::ofstream(path) << text;
  return path;
}

// The state callback captures nothing, so it needs a place with static lifetime to collect into.
// It outlives the cases, hence the clear at the start of each.
std::vector<int>& states() {
  static std::vector<int> all;
  return all;
}

// Values are separated by single spaces with none in front: {0, 2} gives "0 2", an empty list
// gives "".
std::string joined(const std::vector<int>& values) {
  std::string out;
  for (int value : values) out += (out.empty() ? "" : " ") + std::to_string(value);
  return out;
}

TEST(MessageStates, AnswersOfSippBecomeStates) {
  const struct {
    const char* status;
    const char* phrase;
    bool wrapped;
    const char* expected;  // the 100 Trying first, then the final answer
  } cases[] = {
      {"200", "OK", false, "0 0"},
      {"202", "Accepted", true, "0 1"},
      {"404", "Not Found", false, "0 2"},
      {"480", "Temporarily Unavailable", true, "0 2"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.status);
    CoreFixture core;
    ASSERT_NE(nullptr, core.core);
    states().clear();
    core.core->callbacks.message_state_changed = [](CallCore*, ChatRoom*, const SIPAddress*, const char*,
                                                    MessageState state) { states().push_back(state); };
    // Declared before sipp, so the folder is destroyed after the process that writes its logs
    // there.
    TempDir dir;
    PeerProcess sipp;
    const int port = start_sipp(&sipp, dir, answerer_scenario(dir, each.status, each.phrase));
    ASSERT_GT(port, 0);
    // The peer's address carries sipp's own port, so the MESSAGE needs no account or proxy to
    // reach it.
    ChatRoom* room = chat_room_new(core.core, ("sip:peer@127.0.0.1:" + std::to_string(port)).c_str());
    ASSERT_NE(nullptr, room);
    char id[17] = {};
    ASSERT_EQ(0, each.wrapped ? chat_room_send_cpim(room, "hello", id) : chat_room_send_text(room, "hello"));
    EXPECT_EQ(0, core.iterate_until_exit(&sipp)) << sipp.log();
    // sipp may be gone before the core has read the final answer. The wait's result is ignored
    // because the comparison below shows what is missing.
    core.iterate_until([] { return states().size() >= 2; }, 2000);
    EXPECT_EQ(each.expected, joined(states()));
  }
}

TEST(Publish, GrantedPublicationIsRefreshedWithItsTag) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  TempDir dir;
  PeerProcess sipp;
  const int port = start_sipp(&sipp, dir, testing_support::testing_file("sipp/messaging/publish_refresh_uas.xml"));
  ASSERT_GT(port, 0);
  const std::string server = "127.0.0.1:" + std::to_string(port);
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, ("sip:1001@" + server).c_str());
  proxy_config_set_server(account, ("sip:" + server).c_str());
  // Publishing is switched on before the account is added, so the core knows of it from the start.
  proxy_config_enable_publish(account, true);
  ASSERT_EQ(0, core_add_proxy_config(core.core, account));
  // The scenario is the check: sipp exits with 0 only when its whole exchange was completed, the
  // refresh included. The longer limit leaves time for that refresh.
  EXPECT_EQ(0, core.iterate_until_exit(&sipp, 8000)) << sipp.log() << read_file(dir.file("sipp.err"));
}

}  // namespace
