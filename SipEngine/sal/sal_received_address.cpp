/*
 * Works out the address a peer saw our message come from and writes it into the contact of an op.
 * extract_received_rport fills a ReceivedAddress from the answer's top Via, and
 * sal_op_update_contact puts that host, port and transport into the contact, starting from the
 * op's from address when it has no contact yet.
 */
#include "SipEngine/sal/sal_received_address.h"

#include <cstdlib>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"

namespace {

constexpr int DEFAULT_SIP_PORT = 5060;

// Cuts text to size - 1 characters and ends it with a NUL; null text gives an empty string. size
// must be at least 1.
void copy_host(char* out, size_t size, const char* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < size; ++i) out[i] = text[i];
  out[i] = '\0';
}

}  // namespace

int extract_received_rport(osip_message_t* message, ReceivedAddress* seen) {
  seen->port = DEFAULT_SIP_PORT;
  seen->host[0] = '\0';
  seen->transport = SalTransportUDP;
  osip_via_t* via = nullptr;
  if (!message || osip_message_get_via(message, 0, &via) < 0 || !via) {
    engine_warning("extract_received_rport(): no via.");
    return -1;
  }
  seen->transport = sal_transport_from_name(via->protocol);
  if (via->port && via->port[0]) seen->port = std::atoi(via->port);
  bool rport_value = false;
  osip_generic_param_t* rport = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("rport"), &rport);
  if (rport) {
    // An rport value replaces the port the Via names: port 5070 with rport=40123 gives 40123.
    if (rport->gvalue && rport->gvalue[0]) {
      seen->port = std::atoi(rport->gvalue);
      rport_value = true;
    }
    copy_host(seen->host, sizeof(seen->host), via->host);
  }
  osip_generic_param_t* received = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("received"), &received);
  // Comes after the rport step because a received address must win over the Via's own host.
  if (received && received->gvalue) copy_host(seen->host, sizeof(seen->host), received->gvalue);
  if (rport_value || seen->host[0]) return 0;
  engine_warning("extract_received_rport(): no rport and no received parameters.");
  return -1;
}

void sal_op_update_contact(SalOp* op, osip_message_t* answer) {
  ReceivedAddress seen;
  const char* base = op->contact ? op->contact : op->from;
  if (!base || extract_received_rport(answer, &seen) < 0) return;
  SalAddress* contact = sal_address_new(base);
  if (!contact) return;
  sal_address_set_domain(contact, seen.host);
  sal_address_set_port(contact, seen.port);
  if (seen.transport != SalTransportUDP) sal_address_set_param(contact, "transport", sal_transport_name(seen.transport));
  char* text = sal_address_as_string(contact);
  sal_op_set_contact(op, text);
  engine_message("Contact address updated to %s", text ? text : "");
  osip_free(text);
  sal_address_destroy(contact);
}
