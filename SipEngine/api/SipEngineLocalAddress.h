#pragma once
// One local address for the whole engine, for loopback tests and the demo only. The route probe
// points at it, the network counts as up (which turns the core's own local-address check off for
// the engine's life), the SIP socket and the RTP and RTCP sockets of later calls are bound to it,
// and Contact and Via carry it. A host that never calls this keeps the automatic check, which
// follows the phone from one network to the next.
//
//   engine->Init(); engine->SetSipTransport(SipTransportUdp);
//   SipEngineUseLocalAddress(engine, "127.0.0.1");
//   engine->SipRegister(...);
class SipEngine;

// 0; -1 before Init, or for anything but a numeric IPv4 address.
int SipEngineUseLocalAddress(SipEngine* engine, const char* address);
