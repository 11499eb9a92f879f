#pragma once
// Echo control, gain control and noise suppression on 10 ms frames at 8 or 16 kHz, over
// webrtc-audio-processing. Its headers stay inside audio_processor.cpp: they define types of the
// same names as ours, so
// modes pass as the int values of our EcModes, AecmModes, int and NsModes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>


namespace webrtc::voe {

class AudioProcessor {
 public:
  AudioProcessor();
  ~AudioProcessor();
  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // 0 or a VE_ code. "Unchanged" modes keep the mode set before.
  int SetEc(bool enable, int mode);
  void GetEc(bool& enabled, int& mode) const;
  int SetAecm(int mode, bool comfort_noise);
  void GetAecm(int& mode, bool& comfort_noise) const;
  int SetAgc(bool enable, int mode);
  void GetAgc(bool& enabled, int& mode) const;
  int SetNs(bool enable, int mode);
  void GetNs(bool& enabled, int& mode) const;

  // The signal the loudspeaker plays, for echo control: samples (10 ms) at rate.
  void AnalyzeRender(const int16_t* frame, size_t samples, int rate);
  // In place; delay_ms from render to capture.
  void ProcessCapture(int16_t* frame, size_t samples, int rate, int delay_ms);

 private:
  struct Impl;
  int ApplyLocked();

  mutable std::mutex mutex_;  // guards the settings and the processor
  std::unique_ptr<Impl> impl_;
  // Copies of the switches that audio threads read without the lock, to skip it while off.
  std::atomic<bool> render_needed_{false};
  std::atomic<bool> capture_needed_{false};
  bool ec_ = false;
  int ec_mode_ = 3;       // kEcAec
  int aecm_mode_ = 3;     // kAecmSpeakerphone
  bool aecm_cng_ = true;
  bool agc_ = false;
  int agc_mode_ = 3;      // kAgcAdaptiveDigital
  bool ns_ = false;
  int ns_mode_ = 4;       // kNsModerateSuppression
};

}  // namespace webrtc::voe
