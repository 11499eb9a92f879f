#pragma once
// Telephone events that began on the voice engine's channels, kept from its receive threads until
// the main thread takes them.
#include <deque>
#include <mutex>
#include <utility>

#include "deps/voiceengine/include/voe_dtmf.h"

class TelephoneEventQueue : public webrtc::VoETelephoneEventObserver {
 public:
  void OnReceivedTelephoneEventInband(int, int, bool) override {}
  void OnReceivedTelephoneEventOutOfBand(int channel, int event, bool end) override;
  // The channel's oldest event, -1 when none waits.
  int Take(int channel);
  void Forget(int channel);

 private:
  std::mutex mutex_;                        // guards events_: receive threads add, the main thread takes
  std::deque<std::pair<int, int>> events_;  // (channel, event)
};
