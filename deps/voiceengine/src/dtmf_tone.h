#pragma once
// The two-frequency tone of a DTMF key (0-9, *, #, A-D as events 0-15), added onto audio.
#include <cstddef>
#include <cstdint>

namespace webrtc::voe {

class DtmfTone {
 public:
  // False for an event outside 0-15.
  static bool Frequencies(int event, double& low, double& high);

  // Starts a tone of length_ms at -attenuation_db dBm0 per frequency; false for a bad event.
  bool Start(int event, int length_ms, int attenuation_db, int rate);
  bool active() const { return remaining_ > 0; }
  // Adds the next samples of the tone at rate (saturating) while it lasts.
  void AddTo(int16_t* samples, size_t count, int rate);

 private:
  double low_ = 0, high_ = 0, amplitude_ = 0;
  int rate_ = 16000;
  size_t position_ = 0;
  size_t remaining_ = 0;
};

}  // namespace webrtc::voe
