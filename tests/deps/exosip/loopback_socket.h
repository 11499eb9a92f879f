#pragma once
// A UDP socket bound to 127.0.0.1 at a port the system picks; fills port when given.
int loopback_udp_socket(int* port = nullptr);
