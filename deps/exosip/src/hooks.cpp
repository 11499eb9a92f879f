// The two Call-ID hook points a framing layer fills.
#include "exosip_internal.h"

namespace exosip {
namespace {

// Holds one callback per hook point for the whole process; setting one replaces the last, and null
// turns it off. Being atomic, they can be set while another thread calls them.
std::atomic<eXosip_dialog_request_hook_fn> dialog_request_hook{nullptr};
std::atomic<eXosip_incoming_message_hook_fn> incoming_message_hook{nullptr};

}  // namespace

void hooks_call_dialog_request(osip_message_t* request) {
  // One load serves both test and call, so a concurrent reset cannot slip a null in between.
  if (auto hook = dialog_request_hook.load()) hook(request);
}

void hooks_call_incoming_message(osip_message_t* message) {
  if (auto hook = incoming_message_hook.load()) hook(message);
}

}  // namespace exosip

extern "C" {

void eXosip_set_dialog_request_hook(eXosip_dialog_request_hook_fn hook) {
  exosip::dialog_request_hook.store(hook);
}

void eXosip_set_incoming_message_hook(eXosip_incoming_message_hook_fn hook) {
  exosip::incoming_message_hook.store(hook);
}

}  // extern "C"
