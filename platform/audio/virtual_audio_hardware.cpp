/*
 * Drives an audio client in cycles whose samples come from and go to WAV files. Open attaches the
 * client and files, Start sizes the buffers and may launch the clock thread. RunCycle then fills
 * captured_, calls OnInput, where the client can fetch it through ReadInput, and calls OnRender
 * for the samples to write. Step and RunClock both run it under mutex_, so cycles never overlap.
 * Stop must come before Close, because a cycle uses client_ unchecked.
 */
#include "platform/audio/virtual_audio_hardware.h"

#include <pthread.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/audio/resampler.h"

namespace platform::audio {
namespace {
constexpr size_t kKeptReadTimes = 1000;
}  // namespace

// The microphone's samples from a WAV file: its first channel, converted to the hardware's rate,
// silence once it ends (unless looping).
class VirtualAudioHardware::WavReader {
 public:
  WavReader(SNDFILE* file, const SF_INFO& info, int rate, bool loop)
      : file_(file), file_rate_(info.samplerate), channels_(static_cast<size_t>(std::max(1, info.channels))), rate_(rate), loop_(loop) {}
  ~WavReader() { sf_close(file_); }

  // File blocks rarely match a cycle, so converted samples left over wait in pending_ for the next
  // call. Once the file has ended the rest is zeros, so out still gets all its frames.
  void Read(int16_t* out, uint32_t frames) {
    while (pending_.size() < frames && !ended_) ReadBlock();
    const size_t take = std::min<size_t>(frames, pending_.size());
    std::copy_n(pending_.begin(), take, out);
    std::fill(out + take, out + frames, int16_t{0});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(take));
  }

 private:
  // 10 ms of the file, or the end of it.
  void ReadBlock() {
    // A rate of 44100 gives 441 frames; the max keeps a rate below 100 from asking for none, which
    // would look like the end.
    const size_t frames = static_cast<size_t>(std::max(1, file_rate_ / 100));
    raw_.resize(frames * channels_);
    const sf_count_t got = sf_readf_short(file_, raw_.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) {
      // An empty file ends even when looping.
      ended_ = !loop_ || rewound_ || sf_seek(file_, 0, SEEK_SET) < 0;
      // A second empty read in a row then ends the reader; without this, Read would loop forever
      // on an empty file.
      rewound_ = true;
      return;
    }
    rewound_ = false;
    // The first channel of each frame, packed in place.
    for (size_t i = 1; i < static_cast<size_t>(got) && channels_ > 1; ++i) raw_[i] = raw_[i * channels_];
    resampler_.Process(file_rate_, rate_, raw_.data(), static_cast<size_t>(got), pending_);
  }

  SNDFILE* file_;
  const int file_rate_;
  const size_t channels_;
  const int rate_;
  const bool loop_;
  bool ended_ = false;
  bool rewound_ = false;  // nothing read since the last rewind
  Resampler resampler_;
  std::vector<int16_t> raw_;      // one read from the file
  std::vector<int16_t> pending_;  // at the hardware's rate
};

class VirtualAudioHardware::WavWriter {
 public:
  explicit WavWriter(SNDFILE* file) : file_(file) {}
  // Closing completes the WAV header, so the file should be read only after Close or the
  // destructor.
  ~WavWriter() { sf_close(file_); }
  void Write(const int16_t* samples, uint32_t frames) { sf_write_short(file_, samples, frames); }

 private:
  SNDFILE* file_;
};

VirtualAudioHardware::VirtualAudioHardware(VirtualAudioHardwareConfig config) : config_(std::move(config)) {}

VirtualAudioHardware::~VirtualAudioHardware() {
  Stop();
  Close();
}

int VirtualAudioHardware::Open(const AudioHardwareFormat& format, AudioHardwareClient& client) {
  std::lock_guard lock(mutex_);
  if (client_) {
    failure_ = "the sound hardware is already open";
    return -1;
  }
  if (format.input && !config_.capture_wav.empty()) {
    SF_INFO info{};
    SNDFILE* file = sf_open(config_.capture_wav.c_str(), SFM_READ, &info);
    if (!file) {
      // A failed open gives no handle, so null asks for the library's last error.
      failure_ = "cannot read " + config_.capture_wav + ": " + sf_strerror(nullptr);
      return -1;
    }
    reader_ = std::make_unique<WavReader>(file, info, format.sample_rate, config_.loop_capture);
  }
  if (format.output && !config_.render_wav.empty()) {
    SF_INFO info{};
    info.samplerate = format.sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(config_.render_wav.c_str(), SFM_WRITE, &info);
    if (!file) {
      // A failed Open leaves nothing attached, so the capture file is closed too.
      reader_.reset();
      failure_ = "cannot write " + config_.render_wav + ": " + sf_strerror(nullptr);
      return -1;
    }
    writer_ = std::make_unique<WavWriter>(file);
  }
  format_ = format;
  // Not owned: the client must live until Close.
  client_ = &client;
  // Each Open restarts the time stamps, while rendered_frames_ and input_read_times_ carry on.
  time_ = AudioTimeStamp{};
  time_.mRateScalar = 1.0;
  time_.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
  return 0;
}

int VirtualAudioHardware::Start(uint32_t frames_per_cycle) {
  std::lock_guard lock(mutex_);
  if (!client_) {
    failure_ = "the sound hardware is not open";
    return -1;
  }
  // A repeated Start succeeds but keeps the running cycle size.
  if (started_) return 0;
  cycle_frames_ = frames_per_cycle;
  captured_.assign(frames_per_cycle, 0);
  rendered_.assign(frames_per_cycle, 0);
  // Set before the thread exists, since RunClock leaves at once when it is false. The new thread
  // waits at mutex_ until Start returns.
  started_ = true;
  if (!config_.real_time) return 0;
  try {
    clock_thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "virtual_audio");
      RunClock();
    });
  } catch (const std::system_error& error) {
    started_ = false;
    failure_ = std::string("cannot start the I/O thread: ") + error.what();
    return -1;
  }
  return 0;
}

void VirtualAudioHardware::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Changed under the lock so that RunClock cannot miss the wake between its check and its wait.
    started_ = false;
  }
  stop_wake_.notify_all();
  // Joined without the lock, which the thread needs to finish. Stop must not be called from
  // OnInput or OnRender, whose cycle holds mutex_.
  if (clock_thread_.joinable()) clock_thread_.join();
}

void VirtualAudioHardware::Close() {
  std::lock_guard lock(mutex_);
  reader_.reset();
  writer_.reset();
  client_ = nullptr;
}

bool VirtualAudioHardware::Step() {
  std::lock_guard lock(mutex_);
  if (!started_) return false;
  RunCycle();
  return true;
}

void VirtualAudioHardware::RunClock() {
  const auto cycle = std::chrono::duration<double>(static_cast<double>(cycle_frames_) / format_.sample_rate);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (started_) {
    // Deadlines add up from the start, not from the last wake, so delays do not accumulate: 480
    // frames at 48000 are due at 10, 20 and 30 ms. After a late cycle the waits are shorter until
    // it catches up.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(cycle);
    if (stop_wake_.wait_until(lock, next, [this] { return !started_; })) break;
    RunCycle();
  }
}

// Under mutex_: capture, then playout, as one hardware period.
void VirtualAudioHardware::RunCycle() {
  if (format_.input) {
    if (reader_) {
      reader_->Read(captured_.data(), cycle_frames_);
    } else {
      std::fill(captured_.begin(), captured_.end(), 0);
    }
    client_->OnInput(time_, cycle_frames_);
  }
  if (format_.output) {
    client_->OnRender(time_, rendered_.data(), cycle_frames_);
    if (writer_) writer_->Write(rendered_.data(), cycle_frames_);
    rendered_frames_ += cycle_frames_;
  }
  // Moved on after both callbacks, so capture and playout of one cycle carry the same time.
  time_.mSampleTime += cycle_frames_;
  // In nanoseconds: 480 frames at 48000 add 10,000,000.
  time_.mHostTime += static_cast<uint64_t>(1e9 * cycle_frames_ / format_.sample_rate);
}

// Called by the unit inside OnInput, so mutex_ is already held by this cycle.
int VirtualAudioHardware::ReadInput(const AudioTimeStamp& time, int16_t* out, uint32_t frames) {
  // captured_ holds one cycle, so a longer read would run past its end.
  if (!started_ || frames > cycle_frames_) return -1;
  if (input_read_times_.size() == kKeptReadTimes) input_read_times_.erase(input_read_times_.begin());
  input_read_times_.push_back(time.mSampleTime);
  std::copy_n(captured_.begin(), frames, out);
  return 0;
}

// Waits out a running cycle, so it must not be called from the client's callbacks; the same holds
// for the other getters that lock mutex_.
bool VirtualAudioHardware::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

uint32_t VirtualAudioHardware::frames_per_cycle() const {
  std::lock_guard lock(mutex_);
  return cycle_frames_;
}

AudioRoute VirtualAudioHardware::route() const {
  std::lock_guard lock(mutex_);
  return route_;
}

std::vector<double> VirtualAudioHardware::input_read_times() const {
  std::lock_guard lock(mutex_);
  return input_read_times_;
}

void VirtualAudioHardware::SetRoute(AudioRoute route) {
  std::lock_guard lock(mutex_);
  route_ = route;
}

// The text of the last failure; a later success does not clear it.
std::string VirtualAudioHardware::failure_reason() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void VirtualAudioHardware::PlaySound(SoundClip clip) {
  // A separate lock lets a callback ask for a sound while its cycle holds mutex_.
  std::lock_guard lock(played_mutex_);
  played_.push_back({std::move(clip.name), clip.volume, clip.samples.size()});
}

std::vector<VirtualAudioHardware::PlayedSound> VirtualAudioHardware::played_sounds() const {
  std::lock_guard lock(played_mutex_);
  return played_;
}

}  // namespace platform::audio
