// A second host of the layer for the tests, in its own process (the layer is process-wide):
// registers a user at a registrar, takes one call (180, 200 with SDP), waits for its ACK and
// then for the caller's BYE, or hangs up itself; prints each step. Exit status 0 when all came.
//
//   exosip_call_peer --registrar 127.0.0.1:PORT --user USER [--hang-up yes]
//   (password in CALL_PEER_PASSWORD)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "call_driver.h"

namespace {

bool step(const char* name, bool ok) {
  printf("%s %s\n", name, ok ? "ok" : "failed");
  fflush(stdout);
  return ok;
}

int take_one_call(bool hang_up) {
  using namespace exosip_test;
  Event invite = wait_for(EXOSIP_CALL_INVITE, 20000);
  if (!step("invite", invite != nullptr)) return 1;
  if (!step("answered", answer(invite->tid, 180) == 0 && answer(invite->tid, 200, true) == 0)) return 1;
  if (!step("acked", wait_for(EXOSIP_CALL_ACK, 10000) != nullptr)) return 1;
  if (hang_up) {
    if (!step("hung up", locked([&] { return eXosip_call_terminate(invite->cid, invite->did); }) == 0)) return 1;
    return step("bye answered", status_of(wait_for(EXOSIP_CALL_MESSAGE_ANSWERED, 10000)) == 200) ? 0 : 1;
  }
  return step("closed", wait_for(EXOSIP_CALL_CLOSED, 10000) != nullptr) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string registrar, user;
  bool hang_up = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--registrar") registrar = argv[i + 1];
    if (name == "--user") user = argv[i + 1];
    if (name == "--hang-up") hang_up = std::string(argv[i + 1]) == "yes";
  }
  const char* password = getenv("CALL_PEER_PASSWORD");
  if (registrar.empty() || user.empty() || password == nullptr) {
    fprintf(stderr, "usage: exosip_call_peer --registrar HOST:PORT --user USER (CALL_PEER_PASSWORD set)\n");
    return 2;
  }
  if (eXosip_init() != 0 || eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", 0, AF_INET, 0) != 0) return 1;
  const bool registered = step("registered", exosip_test::register_account(registrar, user, password));
  const int status = registered ? take_one_call(hang_up) : 1;
  eXosip_quit();
  return status;
}
