#pragma once
// Pieces the stack's fuzz targets share: a stack without worker on 127.0.0.1, a peer socket,
// and handing a datagram to the stack's UDP read.
#include <cstddef>

namespace exosip_fuzz {

// libosip2 traces every bad input; the fuzz targets keep quiet.
void silence_traces();
// eXosip_init and the UDP transport opened on 127.0.0.1, port picked by the system; no worker.
// Every datagram the stack sends goes to 127.0.0.1:peer_port, whatever address an input names,
// so no input makes a resolver query or a packet that leaves the loopback.
void open_stack(int peer_port);
// Sends data from from_socket to the stack and lets the stack read it (caller holds the lock).
void deliver(int from_socket, const void* data, size_t size);

}  // namespace exosip_fuzz
