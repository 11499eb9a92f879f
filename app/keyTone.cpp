#include "app/keyTone.h"

#include "platform/audio/audio_player.h"
#include "platform/foundation/bundle.h"

namespace keyTone {

void play() {
  static platform::audio::AudioPlayer player(platform::bundle_main().resource_path + "/anjian.wav");
  player.set_volume(0.03f);
  player.play();
}

platform::SerialQueue& queue() {
  static platform::SerialQueue tones;
  return tones;
}

}  // namespace keyTone
