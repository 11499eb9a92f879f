#pragma once
// The address a peer saw our message come from, read from the top Via of its answer
// ("received" and "rport"), as contact fixing and contact updates (sal_op_update_contact) use it.
#include <osipparser2/osip_message.h>
#include <osipparser2/osip_parser.h>

struct ReceivedAddress {
  char host[64];
  int port;       // 5060 when neither Via nor rport gives one
  int transport;  // SalTransport of the Via
};

// 0 when rport had a value or a received address was found; -1 otherwise.
int extract_received_rport(osip_message_t* message, ReceivedAddress* seen);
