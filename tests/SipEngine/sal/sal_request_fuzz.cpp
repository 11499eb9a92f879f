// Arbitrary datagrams through what the pump reads of a request (method, Via, Content-Type, body,
// Event) in and out of a dialog, and arbitrary text through the address parser.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

SalContext* fuzz_context() {
  static SalContext* context = [] {
    engine_log_set_level_mask(0);
    SalContext* made = sal_context_new();
    SalCallbacks callbacks{};
    // The three entries the layer calls without a check, as the core always sets them.
    callbacks.ack_received = [](SalOp*) {};
    callbacks.transfer_requested = [](SalContext*, SalOp*, const char*) {};
    callbacks.subscription_closed = [](SalOp*, const char*) {};
    sal_context_set_callbacks(made, &callbacks);
    SalOp* call = sal_op_create(made);
    call->cid = 1;
    made->calls = bctbx_list_append(made->calls, call);
    return made;
  }();
  return context;
}

void through_the_pump(SalContext* context, const std::string& text, eXosip_event_type_t type) {
  auto* event = static_cast<eXosip_event_t*>(std::calloc(1, sizeof(eXosip_event_t)));
  event->type = type;
  event->cid = type == EXOSIP_CALL_MESSAGE_NEW ? 1 : 0;
  osip_message_init(&event->request);
  if (osip_message_parse(event->request, text.c_str(), text.size()) == 0 && MSG_IS_REQUEST(event->request)) {
    if (type == EXOSIP_CALL_MESSAGE_NEW)
      sal_process_in_dialog_request(context, event);
    else
      sal_process_out_of_dialog_request(context, event);
  }
  eXosip_event_free(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SalContext* context = fuzz_context();
  std::string text(reinterpret_cast<const char*>(data), size);
  through_the_pump(context, text, EXOSIP_MESSAGE_NEW);
  through_the_pump(context, text, EXOSIP_CALL_MESSAGE_NEW);
  if (SalAddress* address = sal_address_new(text.c_str())) {
    // osip_free is a macro that reads its argument twice: free named texts only.
    char* whole = sal_address_as_string(address);
    osip_free(whole);
    sal_address_clean(address);
    char* uri = sal_address_uri_as_string(address);
    osip_free(uri);
    sal_address_destroy(address);
  }
  return 0;
}
