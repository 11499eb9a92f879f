// Arbitrary datagrams through the stack's incoming path: the UDP read, parsing, the Via fix,
// transaction match or creation, events and our answers to them. No worker thread runs: each
// input is read and the state machines are stepped here, so runs are repeatable. A call is
// kept up with a known Call-ID; "@TAG@" in an input becomes its local tag, so that requests
// within that dialog (re-INVITE, BYE, INFO, CANCEL, ACK...) reach the dialog code.
#include <arpa/inet.h>
#include <cstdarg>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "call.h"
#include "exosip_internal.h"
#include "fuzz_support.h"
#include "testing/support/ports.h"

namespace {

int peer_fd = -1;  // the peer's socket: every datagram the stack sends arrives here
int peer_port = 0;
int inputs_since_reset = 0;
constexpr int kInputsPerStack = 256;  // keeps live transactions few

int dialog_id = 0;
std::string dialog_tag;

void answer_and_free_events();

// The call the "@TAG@" inputs talk to: an INVITE of Call-ID "fuzzcall", answered 200.
void set_up_dialog() {
  std::string invite =
      "INVITE sip:probe@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKfuzzcall\r\n"
      "From: <sip:peer@127.0.0.1>;tag=fz\r\nTo: <sip:probe@127.0.0.1>\r\nCall-ID: fuzzcall\r\n"
      "CSeq: 1 INVITE\r\nContact: <sip:peer@127.0.0.1:5999>\r\nContent-Length: 0\r\n\r\n";
  _eXosip_handle_incoming_message(invite.data(), invite.size(), udp_tl_get_socket(), const_cast<char*>("127.0.0.1"),
                                  5999);
  exosip::worker_run_pass();
  answer_and_free_events();
  exosip::CallDialog* dialog = nullptr;
  for (auto& call : exosip::calls_list()) {
    if (!call->dialogs.empty()) dialog = call->dialogs.front().get();
  }
  dialog_id = dialog ? dialog->did : 0;
  dialog_tag = (dialog && dialog->od && dialog->od->local_tag) ? dialog->od->local_tag : "none";
}

void start_stack() {
  exosip_fuzz::open_stack(peer_port);
  set_up_dialog();
}

std::string with_dialog_tag(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = text.find("@TAG@"); at != std::string::npos; at = text.find("@TAG@", at + dialog_tag.size())) {
    text.replace(at, 5, dialog_tag);
  }
  return text;
}

void send_to_stack(const uint8_t* data, size_t size) { exosip_fuzz::deliver(peer_fd, data, size); }

void answer_and_free_events() {
  while (eXosip_event_t* event = eXosip_event_wait(0, 0)) {
    switch (event->type) {
      case EXOSIP_MESSAGE_NEW: eXosip_message_send_answer(event->tid, 200, nullptr); break;
      case EXOSIP_CALL_INVITE:
      case EXOSIP_CALL_REINVITE:
      case EXOSIP_CALL_MESSAGE_NEW: eXosip_call_send_answer(event->tid, 200, nullptr); break;
      case EXOSIP_IN_SUBSCRIPTION_NEW: eXosip_insubscription_send_answer(event->tid, 202, nullptr); break;
      default: break;
    }
    eXosip_event_free(event);
  }
}

void drain_peer() {
  char buffer[65536];
  while (recv(peer_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  exosip_fuzz::silence_traces();
  peer_fd = testing_support::loopback_udp_socket(&peer_port);
  start_stack();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eXosip_lock();
  if (exosip::call_find_by_dialog(dialog_id, nullptr) == nullptr) set_up_dialog();
  const std::string input = with_dialog_tag(data, size);
  data = reinterpret_cast<const uint8_t*>(input.data());
  size = input.size();
  if (size > 0 && size <= 65000) {
    send_to_stack(data, size);
  } else if (size > 65000) {
    std::string text(reinterpret_cast<const char*>(data), size);
    _eXosip_handle_incoming_message(text.data(), text.size(), udp_tl_get_socket(), const_cast<char*>("127.0.0.1"),
                                    5060);
  }
  exosip::worker_run_pass();
  answer_and_free_events();
  exosip::worker_run_pass();
  answer_and_free_events();  // none left queued when the process ends
  eXosip_unlock();
  drain_peer();
  if (++inputs_since_reset == kInputsPerStack) {
    inputs_since_reset = 0;
    eXosip_quit();
    start_stack();
  }
  return 0;
}
