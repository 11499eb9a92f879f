/*
 * Keeps one process-wide rate in an atomic, so threads can set and read it without a lock.
 */
#include "SipEngine/audio/shared_audio_sample_rate.h"

#include <atomic>

namespace webrtc {
namespace {
std::atomic<int> g_rate{kDefaultSharedAudioSampleRate};
}  // namespace

int SharedAudioSampleRate() { return g_rate.load(); }
void SetSharedAudioSampleRate(int hz) { g_rate = hz; }

}  // namespace webrtc
