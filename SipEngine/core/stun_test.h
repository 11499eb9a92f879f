#pragma once
// The STUN test run for outgoing calls under the STUN firewall policy: the mapped addresses of
// the call's media ports become the candidates (and, when they agree, the session address) of
// its local description.
struct CallCore;
struct MediaDescription;

// video_port < 0 when the call has no video socket to test. Blocks for up to 2 s.
void stun_nat_test_description(CallCore* core, MediaDescription* local, int audio_port, int video_port);
