/*
 * Asks a STUN server how the call's media ports look from outside and writes the answers into the
 * local description. Each answered mapping goes into candidate 0 of the first stream of its type,
 * and the session address follows last, under a stricter test. An IPv6 call, no configured server
 * or a probe that could not start leaves the description as it was.
 */
#include "SipEngine/core/stun_test.h"

#include <cstring>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/stun_probe.h"
#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/media_description.h"

namespace {

void set_first_candidate(MediaDescription* local, int type, const StunPortResult& port) {
  for (int i = 0; i < local->nstreams; ++i) {
    StreamDescription& stream = local->streams[i];
    if (stream.type != type) continue;
    copy_text(stream.candidates[0].addr, sizeof(stream.candidates[0].addr), port.mapped_ip);
    stream.candidates[0].port = port.mapped_port;
    return;
  }
}

}  // namespace

void stun_nat_test_description(CallCore* core, MediaDescription* local, int audio_port, int video_port) {
  if (core->ipv6) {
    engine_warning("stun support is not implemented for ipv6");
    return;
  }
  if (!core->stun_server) return;
  if (core->callbacks.display_status) core->callbacks.display_status(core, "Stun lookup in progress...");
  StunProbeResult result;
  const int video = core->video_enabled ? video_port : -1;
  if (stun_probe_ports(core->stun_server, audio_port, video, &result) < 0) return;
  if (result.audio.answered) set_first_candidate(local, STREAM_AUDIO, result.audio);
  if (result.has_video && result.video.answered) set_first_candidate(local, STREAM_VIDEO, result.video);
  // Without a tested video port the audio answer alone decides; with one, both mappings must name
  // the same IP, since the one session address stands for both streams.
  const bool video_agrees = !result.has_video || std::strcmp(result.video.mapped_ip, result.audio.mapped_ip) == 0;
  if (result.audio.answered && video_agrees)
    copy_text(local->addr, sizeof(local->addr), result.audio.mapped_ip);
}
