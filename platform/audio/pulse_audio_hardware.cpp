/*
 * Connects the audio unit to a PulseAudio server through a threaded main loop. Open starts the
 * loop and connects the context, Start adds the streams, and Stop and Close undo these in reverse.
 * While running, the loop thread gathers captured fragments into whole cycles for the client and
 * asks it for samples whenever the server wants more. Calls from outside take the loop's lock,
 * which callbacks already hold, so stream state needs no other guard. Connecting waits on that
 * lock, and the state callbacks wake it.
 */
#include "platform/audio/pulse_audio_hardware.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::audio {
namespace {

// Locks the threaded main loop for a scope; its callbacks run with this lock held.
class MainloopLock {
 public:
  // Not for use in the callbacks: they run on the loop's own thread, where PulseAudio forbids
  // taking this lock.
  explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) { pa_threaded_mainloop_lock(mainloop_); }
  ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;

 private:
  pa_threaded_mainloop* mainloop_;
};

// PulseAudio takes a null name as a request for its default.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Sample time starts at 0, and it is the one field marked valid, so clients must not read a host
// time from it.
AudioTimeStamp FirstTimeStamp() {
  AudioTimeStamp time{};
  time.mRateScalar = 1.0;
  time.mFlags = kAudioTimeStampSampleTimeValid;
  return time;
}

}  // namespace

// The sound player is built from config_ because the parameter has already been moved from. This
// relies on config_ being declared before sounds_.
PulseAudioHardware::PulseAudioHardware(PulseAudioHardwareConfig config)
    : config_(std::move(config)), sounds_(config_.server, config_.sink, config_.client_name) {}

PulseAudioHardware::~PulseAudioHardware() {
  Stop();
  Close();
}

// Has a mutex of its own, so the reason can be read without the main loop, even after Close has
// freed it.
void PulseAudioHardware::Fail(const std::string& what) {
  std::lock_guard lock(failure_mutex_);
  failure_ = what;
}

std::string PulseAudioHardware::failure_reason() const {
  std::lock_guard lock(failure_mutex_);
  return failure_;
}

// Just wakes the thread waiting in ConnectContext, which then reads the new state itself.
void PulseAudioHardware::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioHardware*>(self)->mainloop_, 0);
}

void PulseAudioHardware::OnStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioHardware*>(self)->mainloop_, 0);
}

int PulseAudioHardware::Open(const AudioHardwareFormat& format, AudioHardwareClient& client) {
  // A second Open fails without disturbing the existing connection.
  if (mainloop_) {
    Fail("the sound server connection is already open");
    return -1;
  }
  mainloop_ = pa_threaded_mainloop_new();
  if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
    Fail("cannot start the sound server's event loop");
  } else if (ConnectContext()) {
    MainloopLock lock(mainloop_);
    // Set once the context is ready; a null client_ makes Start refuse.
    format_ = format;
    client_ = &client;
    return 0;
  }
  // Clears away whatever part was set up, so a later Open starts afresh. The reason recorded by
  // Fail survives.
  Close();
  return -1;
}

bool PulseAudioHardware::ConnectContext() {
  // Held from before the connect until the wait, so no state change can slip in between reading
  // the state and waiting; the wait itself releases the lock.
  MainloopLock lock(mainloop_);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), config_.client_name.c_str());
  if (!context_) {
    Fail("cannot make a sound server context");
    return false;
  }
  pa_context_set_state_callback(context_, &OnContextState, this);
  if (pa_context_connect(context_, OrNull(config_.server), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return true;
      // Still good means connecting, so keep waiting; failed or terminated leads to the error
      // below.
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      pa_threaded_mainloop_wait(mainloop_);
    }
  }
  Fail(std::string("cannot reach the sound server: ") + pa_strerror(pa_context_errno(context_)));
  return false;
}

// Call with the main loop locked. The lock is released while waiting for the stream, so its
// callbacks may run before this returns.
pa_stream* PulseAudioHardware::ConnectStream(bool record, uint32_t frames_per_cycle) {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(format_.sample_rate), 1};
  pa_stream* stream = pa_stream_new(context_, record ? "capture" : "playout", &spec, nullptr);
  if (!stream) return nullptr;
  // At 16000 Hz with 320 frames a cycle is 640 bytes, so playback aims at 2560 bytes queued, or 80
  // ms, and starts once 640 are there. A value of -1 leaves that choice to the server.
  const uint32_t cycle_bytes = frames_per_cycle * sizeof(int16_t);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  // Four cycles queued at the server ride out a late wake-up of this process without a gap.
  attr.tlength = record ? static_cast<uint32_t>(-1) : 4 * cycle_bytes;
  attr.prebuf = record ? static_cast<uint32_t>(-1) : cycle_bytes;
  attr.minreq = record ? static_cast<uint32_t>(-1) : cycle_bytes;
  attr.fragsize = record ? cycle_bytes : static_cast<uint32_t>(-1);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
  pa_stream_set_state_callback(stream, &OnStreamState, this);
  int result;
  if (record) {
    pa_stream_set_read_callback(stream, &OnReadable, this);
    result = pa_stream_connect_record(stream, OrNull(config_.source), &attr, flags);
  } else {
    pa_stream_set_write_callback(stream, &OnWritable, this);
    result = pa_stream_connect_playback(stream, OrNull(config_.sink), &attr, flags, nullptr, nullptr);
  }
  if (result < 0 || !WaitStreamReady(stream)) {
    Fail(std::string("cannot open the ") + (record ? "record" : "playback") +
         " stream: " + pa_strerror(pa_context_errno(context_)));
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
    return nullptr;
  }
  // The server may grant other sizes than were asked for, so latency is computed from the granted
  // ones. At 16000 Hz a second is 32000 bytes: a 640-byte fragment gives 0.02 s and a 2560-byte
  // target 0.08 s.
  const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream);
  const double bytes_per_second = 2.0 * format_.sample_rate;
  if (record) {
    input_latency_s_ = got->fragsize / bytes_per_second;
  } else {
    output_latency_s_ = got->tlength / bytes_per_second;
  }
  return stream;
}

bool PulseAudioHardware::WaitStreamReady(pa_stream* stream) {
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) return true;
    if (!PA_STREAM_IS_GOOD(state)) return false;
    pa_threaded_mainloop_wait(mainloop_);
  }
}

int PulseAudioHardware::Start(uint32_t frames_per_cycle) {
  if (!mainloop_ || !client_) {
    Fail("the sound server connection is not open");
    return -1;
  }
  MainloopLock lock(mainloop_);
  // Already running: the call succeeds and the earlier cycle size stays in force.
  if (record_ || playback_) return 0;
  // Cycle size, clocks and buffer must be ready before connecting, since the callbacks use them as
  // soon as the lock is released in the wait.
  cycle_frames_ = frames_per_cycle;
  captured_.clear();
  input_time_ = FirstTimeStamp();
  output_time_ = FirstTimeStamp();
  if (format_.input && !(record_ = ConnectStream(true, frames_per_cycle))) return -1;
  if (format_.output && !(playback_ = ConnectStream(false, frames_per_cycle))) {
    // Half a start is not kept: if playback fails, the record stream is closed too.
    DisconnectStreams();
    return -1;
  }
  return 0;
}

// With the main loop locked no callback runs; once disconnected none comes again.
void PulseAudioHardware::DisconnectStreams() {
  for (pa_stream** stream : {&record_, &playback_}) {
    // Skipping null streams makes repeated calls harmless, as when Close follows Stop.
    if (!*stream) continue;
    pa_stream_set_read_callback(*stream, nullptr, nullptr);
    pa_stream_set_write_callback(*stream, nullptr, nullptr);
    pa_stream_set_state_callback(*stream, nullptr, nullptr);
    pa_stream_disconnect(*stream);
    pa_stream_unref(*stream);
    *stream = nullptr;
  }
}

void PulseAudioHardware::Stop() {
  if (!mainloop_) return;
  MainloopLock lock(mainloop_);
  DisconnectStreams();
}

void PulseAudioHardware::Close() {
  if (!mainloop_) return;
  {
    MainloopLock lock(mainloop_);
    DisconnectStreams();
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    client_ = nullptr;
  }
  // The lock must be released by now, because this waits for the loop thread to end, and that
  // thread needs the lock.
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
  mainloop_ = nullptr;
}

void PulseAudioHardware::OnReadable(pa_stream* stream, size_t, void* self_pointer) {
  auto* self = static_cast<PulseAudioHardware*>(self_pointer);
  const void* data = nullptr;
  size_t bytes = 0;
  // A peek that yields 0 bytes means nothing is buffered and must not be followed by a drop. Null
  // data with a size is a hole, which is filled with zeros to keep the sample clock right.
  while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
    const size_t samples = bytes / sizeof(int16_t);
    if (data) {
      const auto* begin = static_cast<const int16_t*>(data);
      self->captured_.insert(self->captured_.end(), begin, begin + samples);
    } else {
      self->captured_.insert(self->captured_.end(), samples, 0);  // a hole in the stream
    }
    pa_stream_drop(stream);
  }
  self->DeliverCapture();
}

// Hands the unit whole cycles, as the platform's I/O thread would.
void PulseAudioHardware::DeliverCapture() {
  // Server fragments need not match the cycle size. With 700 samples and cycles of 320, two cycles
  // go out and 60 samples stay for the next fragment.
  size_t offset = 0;
  while (captured_.size() - offset >= cycle_frames_) {
    // Valid only during OnInput, which is when the client's AudioUnitRender call reaches
    // ReadInput. It points into captured_, so the vector must not change until the loop is over;
    // that is why the erase comes last.
    cycle_input_ = captured_.data() + offset;
    client_->OnInput(input_time_, cycle_frames_);
    cycle_input_ = nullptr;
    input_time_.mSampleTime += cycle_frames_;
    offset += cycle_frames_;
  }
  captured_.erase(captured_.begin(), captured_.begin() + static_cast<long>(offset));
}

int PulseAudioHardware::ReadInput(const AudioTimeStamp&, int16_t* out, uint32_t frames) {
  // Outside a cycle there is nothing to read. Within one, every call copies from the start of the
  // cycle, so repeated reads return the same samples.
  if (!cycle_input_ || frames > cycle_frames_) return -1;
  std::copy_n(cycle_input_, frames, out);
  return 0;
}

void PulseAudioHardware::OnWritable(pa_stream* stream, size_t bytes, void* self_pointer) {
  auto* self = static_cast<PulseAudioHardware*>(self_pointer);
  // Splits the server's request into cycles at most: 1500 bytes with 320-frame cycles become 320,
  // 320 and 110 frames.
  while (bytes >= sizeof(int16_t)) {
    void* data = nullptr;
    const size_t wanted = std::min<size_t>(bytes, self->cycle_frames_ * sizeof(int16_t));
    size_t room = wanted;
    if (pa_stream_begin_write(stream, &data, &room) < 0 || !data || room < sizeof(int16_t)) return;
    // The server library may offer less or more room than wanted; the smaller of the two is used.
    const auto frames = static_cast<uint32_t>(std::min(room, wanted) / sizeof(int16_t));
    self->client_->OnRender(self->output_time_, static_cast<int16_t*>(data), frames);
    // The buffer came from pa_stream_begin_write, so no free callback is needed. The clock
    // advances only once the write is accepted.
    if (pa_stream_write(stream, data, frames * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    self->output_time_.mSampleTime += frames;
    bytes -= frames * sizeof(int16_t);
  }
}

// Clips use connections of their own, so they play even when this hardware is not open.
void PulseAudioHardware::PlaySound(SoundClip clip) { sounds_.Play(std::move(clip)); }

void PulseAudioHardware::SetRoute(AudioRoute) {
  // A desktop has one output for both: the route is the user's choice in the sound settings.
}

bool PulseAudioServerAnswers(const std::string& server, double timeout_s) {
  // A plain main loop, run by the calling thread itself, so the probe needs no locking.
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = loop ? pa_context_new(pa_mainloop_get_api(loop), "softphone-probe") : nullptr;
  bool ready = false;
  if (context && pa_context_connect(context, OrNull(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    auto connecting = [&] {
      const pa_context_state_t state = pa_context_get_state(context);
      return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
    };
    // At most 10 ms of waiting in each round, so that the deadline holds.
    while (connecting() && std::chrono::steady_clock::now() < deadline &&
           pa_mainloop_prepare(loop, 10000) >= 0 && pa_mainloop_poll(loop) >= 0 && pa_mainloop_dispatch(loop) >= 0) {
    }
    // The loop also ends on failure or at the deadline, so the state is read once more and only a
    // ready context counts.
    ready = pa_context_get_state(context) == PA_CONTEXT_READY;
    pa_context_disconnect(context);
  }
  // The context uses the loop's API, so it is released first.
  if (context) pa_context_unref(context);
  if (loop) pa_mainloop_free(loop);
  return ready;
}

}  // namespace platform::audio
