// The one file that includes webrtc-audio-processing.
#include "deps/voiceengine/src/audio_processor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace webrtc::voe {
namespace {

constexpr int kApmError = 8048;  // VE_APM_ERROR; voe_errors.h cannot come in with these headers

// Mode values of the engine's interface (common_types.h), which cannot be included here.
enum : int { kUnchanged = 0, kDefault = 1 };
// These numbers are copies that the compiler cannot compare with the interface's enums, so a
// change there must be repeated here by hand.
enum : int { kEcAecMode = 3, kEcAecmMode = 4 };
enum : int { kAecmQuiet = 0, kAecmEar = 1, kAecmLoudEar = 2, kAecmSpeaker = 3, kAecmLoudSpeaker = 4 };
enum : int { kAgcAnalog = 2, kAgcAdaptive = 3, kAgcFixed = 4 };
enum : int { kNsConferenceMode = 2, kNsLow = 3, kNsModerate = 4, kNsHigh = 5, kNsVeryHigh = 6 };

// The plain speaker mode and any unknown value both end as kSpeakerphone.
EchoControlMobile::RoutingMode Routing(int mode) {
  switch (mode) {
    case kAecmQuiet: return EchoControlMobile::kQuietEarpieceOrHeadset;
    case kAecmEar: return EchoControlMobile::kEarpiece;
    case kAecmLoudEar: return EchoControlMobile::kLoudEarpiece;
    case kAecmLoudSpeaker: return EchoControlMobile::kLoudSpeakerphone;
    default: break;
  }
  return EchoControlMobile::kSpeakerphone;
}

GainControl::Mode GainMode(int mode) {
  switch (mode) {
    case kAgcAnalog: return GainControl::kAdaptiveAnalog;
    case kAgcFixed: return GainControl::kFixedDigital;
    default: return GainControl::kAdaptiveDigital;
  }
}

// Conference mode has no level of its own and shares kHigh; values not listed fall back to
// kModerate.
NoiseSuppression::Level NoiseLevel(int mode) {
  switch (mode) {
    case kNsLow: return NoiseSuppression::kLow;
    case kNsHigh:
    case kNsConferenceMode: return NoiseSuppression::kHigh;
    case kNsVeryHigh: return NoiseSuppression::kVeryHigh;
    default: return NoiseSuppression::kModerate;
  }
}

}  // namespace

// Keeps the library's types out of the header. The single frame is scratch space for both the
// render and the capture side, so Load may only be called with mutex_ held.
struct AudioProcessor::Impl {
  // The frame, filled with 10 ms of samples at rate.
  AudioFrame& Load(const int16_t* samples, size_t count, int rate);
  std::unique_ptr<AudioProcessing> apm{AudioProcessing::Create()};
  AudioFrame frame;
};

AudioProcessor::AudioProcessor() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl type to delete it.
AudioProcessor::~AudioProcessor() = default;

// Pushes the whole stored configuration into the library, whichever setter changed it. The caller
// must hold mutex_. Errors are OR-ed together, so one failing step does not stop the later ones,
// and the stored settings are kept even when kApmError is returned.
int AudioProcessor::ApplyLocked() {
  AudioProcessing& apm = *impl_->apm;
  const bool mobile = ec_mode_ == kEcAecmMode;
  // The two echo controls cannot run together: switch the one going off first.
  int err = 0;
  err |= (mobile ? apm.echo_cancellation()->Enable(false) : apm.echo_control_mobile()->Enable(false));
  err |= apm.echo_control_mobile()->set_routing_mode(Routing(aecm_mode_));
  err |= apm.echo_control_mobile()->enable_comfort_noise(aecm_cng_);
  err |= (mobile ? apm.echo_control_mobile()->Enable(ec_) : apm.echo_cancellation()->Enable(ec_));
  err |= apm.gain_control()->set_mode(GainMode(agc_mode_));
  err |= apm.gain_control()->Enable(agc_);
  err |= apm.noise_suppression()->set_level(NoiseLevel(ns_mode_));
  err |= apm.noise_suppression()->Enable(ns_);
  // These two flags let the audio threads skip the mutex altogether when there is nothing for them
  // to do.
  render_needed_ = ec_;
  capture_needed_ = ec_ || agc_ || ns_;
  return err == 0 ? 0 : kApmError;
}

// Mode 4 selects the mobile canceller, 0 keeps the current one and any other value selects the
// full one. After SetEc(true, 1), GetEc therefore reports mode 3, not 1.
int AudioProcessor::SetEc(bool enable, int mode) {
  std::lock_guard lock(mutex_);
  ec_ = enable;
  if (mode == kEcAecmMode) ec_mode_ = kEcAecmMode;
  else if (mode != kUnchanged) ec_mode_ = kEcAecMode;  // default and conference: the full canceller
  return ApplyLocked();
}

void AudioProcessor::GetEc(bool& enabled, int& mode) const {
  std::lock_guard lock(mutex_);
  enabled = ec_;
  mode = ec_mode_;
}

// Can be called while the mobile canceller is off: the values are stored and passed on without
// enabling it. An unknown mode is stored as given, so GetAecm returns it although Routing treats
// it as speakerphone.
int AudioProcessor::SetAecm(int mode, bool comfort_noise) {
  std::lock_guard lock(mutex_);
  aecm_mode_ = mode;
  aecm_cng_ = comfort_noise;
  return ApplyLocked();
}

void AudioProcessor::GetAecm(int& mode, bool& comfort_noise) const {
  std::lock_guard lock(mutex_);
  mode = aecm_mode_;
  comfort_noise = aecm_cng_;
}

int AudioProcessor::SetAgc(bool enable, int mode) {
  std::lock_guard lock(mutex_);
  agc_ = enable;
  if (mode == kDefault) agc_mode_ = kAgcAdaptive;  // no analog mic volume to steer here
  else if (mode != kUnchanged) agc_mode_ = mode;
  return ApplyLocked();
}

void AudioProcessor::GetAgc(bool& enabled, int& mode) const {
  std::lock_guard lock(mutex_);
  enabled = agc_;
  mode = agc_mode_;
}

// Enabling and mode are separate: SetNs(false, 0) turns suppression off but keeps the mode, so
// SetNs(true, 0) later resumes with the same level.
int AudioProcessor::SetNs(bool enable, int mode) {
  std::lock_guard lock(mutex_);
  ns_ = enable;
  if (mode == kDefault) ns_mode_ = kNsModerate;
  else if (mode != kUnchanged) ns_mode_ = mode;
  return ApplyLocked();
}

void AudioProcessor::GetNs(bool& enabled, int& mode) const {
  std::lock_guard lock(mutex_);
  enabled = ns_;
  mode = ns_mode_;
}

// The copy has no bounds check, so count must fit the frame's fixed data_ array.
AudioFrame& AudioProcessor::Impl::Load(const int16_t* samples, size_t count, int rate) {
  frame.sample_rate_hz_ = rate;
  frame.num_channels_ = 1;
  frame.samples_per_channel_ = count;
  std::copy(samples, samples + count, frame.data_);
  return frame;
}

void AudioProcessor::AnalyzeRender(const int16_t* frame, size_t samples, int rate) {
  if (!render_needed_) return;
  std::lock_guard lock(mutex_);
  // ec_ is tested again because it may have been switched off between the check of the flag and
  // taking the lock. The library works on a copy, so the playout samples stay as they were.
  if (ec_) impl_->apm->ProcessReverseStream(&impl_->Load(frame, samples, rate));
}

void AudioProcessor::ProcessCapture(int16_t* frame, size_t samples, int rate, int delay_ms) {
  if (!capture_needed_) return;
  std::lock_guard lock(mutex_);
  if (!ec_ && !agc_ && !ns_) return;
  AudioFrame& f = impl_->Load(frame, samples, rate);
  // The library expects the delay before each ProcessStream call while echo control is on. It is
  // held to 0 to 500 ms, so a reported 730 becomes 500.
  impl_->apm->set_stream_delay_ms(std::clamp(delay_ms, 0, 500));
  // Analog mode also needs a microphone level before each ProcessStream; a constant is given, and
  // the level the library suggests in return is not read.
  if (agc_ && agc_mode_ == kAgcAnalog) impl_->apm->gain_control()->set_stream_analog_level(128);
  // The result is copied back only on success, so after an error the captured frame goes on
  // unprocessed instead of being lost.
  if (impl_->apm->ProcessStream(&f) == AudioProcessing::kNoError) std::copy(f.data_, f.data_ + samples, frame);
}

}  // namespace webrtc::voe
