// A second engine for chat and presence tests, in its own process (the SIP layer is
// process-wide): registers at kamailio, watches the peer's presence, and answers each text.
//   core_chat_host <kamailio port> <user> <password> <peer user>
// Output lines: "registered", "presence <status>" for each NOTIFY of the peer, "text <body>"
// for each text, "delivered <id>" for each delivery report. Every text is answered with
// "echo <body>": wrapped with a receipt request ("sent <id>") when the text starts with
// "wrapped", plain otherwise. The text "bye" ends the host (exit 0); 1 on time-out.
#include <cstdio>
#include <string>

#include "tests/SipEngine/core/chat_fixture.h"

namespace {

constexpr int kRunLimitMs = 30000;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <kamailio port> <user> <password> <peer user>\n", argv[0]);
    return 2;
  }
  const std::string proxy = std::string("127.0.0.1:") + argv[1];
  chat_test::ChatFixture host;
  if (!host.core) return 1;
  static bool done = false;
  host.on_event = [](chat_test::ChatFixture*, const chat_test::ChatEvent& event) {
    if (event.kind == "presence" || event.kind == "delivered") say(event.kind + " " + event.value);
    if (event.kind != "text") return;
    say("text " + event.value);
    const std::string echo = "echo " + event.value;
    char id[17] = {};
    if (event.value.rfind("wrapped", 0) == 0 && chat_room_send_cpim(event.room, echo.c_str(), id) == 0)
      say(std::string("sent ") + id);
    else
      chat_room_send_text(event.room, echo.c_str());
    done = event.value == "bye";
  };
  host.add_routed_account(argv[2], argv[3], proxy);
  if (!host.iterate_until([&] { return host.registered(); }, 5000)) return 1;
  say("registered");
  core_add_friend(host.core, friend_new(("sip:" + std::string(argv[4]) + "@127.0.0.1").c_str()));
  if (!host.iterate_until([] { return done; }, kRunLimitMs)) return 1;
  host.iterate_for(500);  // the echo of "bye" is answered
  return 0;
}
