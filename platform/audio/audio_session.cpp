/*
 * Keeps the audio session as one mutex-guarded record that the property calls read and write by
 * id. Initialising must come first: until then activation and property calls are refused. Route
 * changes and latency queries go on to the current sound hardware, and interruptions go to the
 * registered listener, both after the mutex is released.
 */
#include "platform/audio/audio_session.h"

#include <cstring>
#include <mutex>

#include "platform/audio/audio_hardware.h"

namespace {

// The default values are the state of a fresh process; AudioSessionReset relies on them.
struct SessionState {
  bool initialized = false;
  bool active = false;
  bool interrupted = false;
  AudioSessionInterruptionListener listener = nullptr;
  void* listener_data = nullptr;
  uint32_t category = kAudioSessionCategory_SoloAmbientSound;
  uint32_t route_override = kAudioSessionOverrideAudioRoute_None;
  double preferred_rate = 44100;
  // The hardware takes the preferred duration as it is asked.
  float io_buffer_duration = 0.023f;
};

std::mutex g_mutex;  // guards g_session
SessionState g_session;

// The size must match exactly, and out is untouched on failure, so a refused property keeps its
// old value.
template <typename T>
OSStatus Read(uint32_t size, const void* data, T& out) {
  if (!data || size != sizeof(T)) return kAudioSessionBadPropertySizeError;
  memcpy(&out, data, sizeof(T));
  return noErr;
}

// A larger buffer is accepted and its size is corrected: 8 bytes offered for a uint32_t come back
// as 4.
template <typename T>
OSStatus Write(T value, uint32_t* size, void* data) {
  if (!size || !data || *size < sizeof(T)) return kAudioSessionBadPropertySizeError;
  memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return noErr;
}

// Any override other than the speaker, including none, means the receiver.
platform::audio::AudioRoute RouteOf(uint32_t route_override) {
  return route_override == kAudioSessionOverrideAudioRoute_Speaker ? platform::audio::AudioRoute::kSpeaker
                                                                   : platform::audio::AudioRoute::kReceiver;
}

}  // namespace

OSStatus AudioSessionInitialize(void*, void*, AudioSessionInterruptionListener inListener, void* inClientData) {
  std::lock_guard lock(g_mutex);
  // Only this flag and the listener pair change, so initialising again keeps the category, the
  // route and the active flag.
  g_session.initialized = true;
  g_session.listener = inListener;
  g_session.listener_data = inClientData;
  return noErr;
}

OSStatus AudioSessionSetActive(bool active) {
  std::lock_guard lock(g_mutex);
  if (!g_session.initialized) return kAudioSessionNotInitialized;
  // Only activation is refused during an interruption; deactivating still works.
  if (active && g_session.interrupted) return kAudioSessionNotActiveError;
  g_session.active = active;
  return noErr;
}

OSStatus AudioSessionSetProperty(AudioSessionPropertyID inID, uint32_t inDataSize, const void* inData) {
  std::unique_lock lock(g_mutex);
  if (!g_session.initialized) return kAudioSessionNotInitialized;
  switch (inID) {
    case kAudioSessionProperty_AudioCategory:
      return Read(inDataSize, inData, g_session.category);
    case kAudioSessionProperty_PreferredHardwareSampleRate:
      return Read(inDataSize, inData, g_session.preferred_rate);
    case kAudioSessionProperty_PreferredHardwareIOBufferDuration:
      return Read(inDataSize, inData, g_session.io_buffer_duration);
    case kAudioSessionProperty_OverrideAudioRoute: {
      uint32_t route = 0;
      if (OSStatus status = Read(inDataSize, inData, route); status != noErr) return status;
      g_session.route_override = route;
      // The hardware is called without the mutex: creating it or switching the route may take
      // time, and a call back into the session would deadlock on this non-recursive mutex. From
      // here on only the local route is used.
      lock.unlock();
      platform::audio::CurrentAudioHardware()->SetRoute(RouteOf(route));
      return noErr;
    }
    default:
      return kAudioSessionUnsupportedPropertyError;
  }
}

OSStatus AudioSessionGetProperty(AudioSessionPropertyID inID, uint32_t* ioDataSize, void* outData) {
  std::unique_lock lock(g_mutex);
  if (!g_session.initialized) return kAudioSessionNotInitialized;
  switch (inID) {
    case kAudioSessionProperty_AudioCategory:
      return Write(g_session.category, ioDataSize, outData);
    case kAudioSessionProperty_OverrideAudioRoute:
      return Write(g_session.route_override, ioDataSize, outData);
    case kAudioSessionProperty_PreferredHardwareSampleRate:
    case kAudioSessionProperty_CurrentHardwareSampleRate:
      // The current rate is answered with the preferred one, 44100 until a client sets it. The
      // buffer duration below works the same way, and AudioOutputUnitStart sizes its cycles from
      // it.
      return Write(g_session.preferred_rate, ioDataSize, outData);
    case kAudioSessionProperty_PreferredHardwareIOBufferDuration:
    case kAudioSessionProperty_CurrentHardwareIOBufferDuration:
      return Write(g_session.io_buffer_duration, ioDataSize, outData);
    case kAudioSessionProperty_CurrentHardwareInputLatency:
      // Released for the same reason as in AudioSessionSetProperty. Asking for a latency also
      // creates the default hardware when none was chosen.
      lock.unlock();
      return Write(static_cast<float>(platform::audio::CurrentAudioHardware()->input_latency_s()), ioDataSize,
                   outData);
    case kAudioSessionProperty_CurrentHardwareOutputLatency:
      lock.unlock();
      return Write(static_cast<float>(platform::audio::CurrentAudioHardware()->output_latency_s()), ioDataSize,
                   outData);
    default:
      return kAudioSessionUnsupportedPropertyError;
  }
}

namespace platform::audio {

void AudioSessionRemoveInterruptionListener(void* clientData) {
  std::lock_guard lock(g_mutex);
  // A client that has initialised the session since then keeps its listener.
  if (g_session.listener_data != clientData) return;
  g_session.listener = nullptr;
  g_session.listener_data = nullptr;
}

void AudioSessionPostInterruption(uint32_t state) {
  AudioSessionInterruptionListener listener;
  void* data;
  {
    // The listener is copied under the lock and called after it, so it may itself call
    // AudioSessionSetActive.
    std::lock_guard lock(g_mutex);
    g_session.interrupted = state == kAudioSessionBeginInterruption;
    // The end of an interruption does not set active again; the client has to activate the session
    // itself.
    if (g_session.interrupted) g_session.active = false;
    listener = g_session.listener;
    data = g_session.listener_data;
  }
  if (listener) listener(data, state);
}

bool AudioSessionIsActive() {
  std::lock_guard lock(g_mutex);
  return g_session.active;
}

void AudioSessionReset() {
  std::lock_guard lock(g_mutex);
  g_session = SessionState{};
}

}  // namespace platform::audio
